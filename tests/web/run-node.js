#!/usr/bin/env node
// Runs a program of the wasm build under node the way the page's worker
// runs it, through the page's own runProgram (page.js beside the module): a
// folder's files copied into emscripten's in-memory file system, the command
// line run inside that folder, and what the run left copied back (new and
// changed files written, removed ones removed). Standard output and error
// pass through byte for byte; the exit status is the program's.
//
//   node run-node.js build-web/web/gamepack.js FOLDER [ARGUMENT...]
'use strict';
const fs = require('fs');
const path = require('path');

const [modulePath, folder, ...args] = process.argv.slice(2);
if (!modulePath || !folder) {
  process.stderr.write('usage: node run-node.js MODULE.js FOLDER [ARGUMENT...]\n');
  process.exit(2);
}
const factory = require(path.resolve(modulePath));
const { runProgram, HOME } = require(path.join(path.dirname(path.resolve(modulePath)), 'page.js'));

// Every regular file under dir, as paths relative to it.
function listFiles(dir, rel = '') {
  const out = [];
  for (const entry of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
    const name = path.posix.join(rel, entry.name);
    if (entry.isDirectory()) out.push(...listFiles(dir, name));
    else if (entry.isFile()) out.push(name);
  }
  return out;
}

function listMemFiles(FS, dir, rel = '') {
  const out = [];
  for (const name of FS.readdir(path.posix.join(dir, rel))) {
    if (name === '.' || name === '..') continue;
    const sub = path.posix.join(rel, name);
    const mode = FS.stat(path.posix.join(dir, sub)).mode;
    if (FS.isDir(mode)) out.push(...listMemFiles(FS, dir, sub));
    else if (FS.isFile(mode)) out.push(sub);
  }
  return out;
}

async function main() {
  const files = listFiles(folder).map((rel) => ({ path: rel, bytes: fs.readFileSync(path.join(folder, rel)) }));
  const run = await runProgram(factory, files, HOME, args);
  const after = new Set(listMemFiles(run.FS, HOME));
  const before = new Map(files.map((f) => [f.path, f.bytes]));
  for (const rel of after) {
    const bytes = Buffer.from(run.FS.readFile(path.posix.join(HOME, rel)));
    const old = before.get(rel);
    if (old && old.equals(bytes)) continue;
    fs.mkdirSync(path.join(folder, path.dirname(rel)), { recursive: true });
    fs.writeFileSync(path.join(folder, rel), bytes);
  }
  for (const f of files)
    if (!after.has(f.path)) fs.rmSync(path.join(folder, f.path));
  process.stdout.write(run.stdout);
  process.stderr.write(run.stderr);
  process.exitCode = run.status;
}
main().catch((e) => {
  process.stderr.write(`run-node.js: ${e && e.errno !== undefined ? 'file system error ' + e.errno : e && e.stack || e}\n`);
  process.exitCode = 70;
});
