#!/usr/bin/env node
// Runs a program of the wasm build under node the way the page's worker
// runs it: a folder's files copied into emscripten's in-memory file system,
// the command line handed to callMain inside that folder, and what the run
// left copied back (new and changed files written, removed ones removed).
// Standard output and error pass through byte for byte; the exit status is
// the program's.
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
const HOME = '/work';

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
  const stdout = [], stderr = [];
  const put = (sink) => (c) => { if (c !== null) sink.push(c); };
  let status = null;
  const mod = await factory({
    noInitialRun: true,
    quit: (code, toThrow) => { status = code; throw toThrow; },
    stdin: () => null,
    stdout: put(stdout),
    stderr: put(stderr),
  });
  const FS = mod.FS;
  const given = listFiles(folder);
  const before = new Map();
  for (const rel of given) {
    const bytes = fs.readFileSync(path.join(folder, rel));
    FS.mkdirTree(path.posix.join(HOME, path.posix.dirname(rel)));
    FS.writeFile(path.posix.join(HOME, rel), bytes);
    before.set(rel, bytes);
  }
  FS.chdir(HOME);
  const returned = mod.callMain(args);
  if (status === null) status = returned;
  const after = new Set(listMemFiles(FS, HOME));
  for (const rel of after) {
    const bytes = Buffer.from(FS.readFile(path.posix.join(HOME, rel)));
    const old = before.get(rel);
    if (old && old.equals(bytes)) continue;
    fs.mkdirSync(path.join(folder, path.dirname(rel)), { recursive: true });
    fs.writeFileSync(path.join(folder, rel), bytes);
  }
  for (const rel of given)
    if (!after.has(rel)) fs.rmSync(path.join(folder, rel));
  process.stdout.write(Buffer.from(stdout));
  process.stderr.write(Buffer.from(stderr));
  process.exitCode = status;
}
main().catch((e) => { process.stderr.write(`run-node.js: ${e && e.errno !== undefined ? "file system error " + e.errno : e && e.stack || e}\n`); process.exitCode = 70; });
