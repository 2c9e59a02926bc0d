// The page's one script, in three roles: on the page it takes the author's
// folder and options and shows what came of the build; in a Web Worker it
// runs the wasm gamepack and gameview (gamepack.js, gameview.js beside it)
// over their in-memory file system; as the service worker it keeps the
// page's files so that the page opens again without a network. Under node
// it lends the tests its way of running the programs.
'use strict';

// The files that make the page, for the offline copy.
const PAGE_FILES = ['./', 'index.html', 'page.js', 'gamepack.js', 'gameview.js'];
const CACHE_NAME = 'gamepack-page-1';

// Where the picked files go in the programs' file system.
const HOME = '/work';

// --- Running the programs (in the worker, or on the page where no worker can start)

// One run of a program in a fresh instance: the files written under HOME,
// the command line run in folder cwd. Gives the status, both output
// streams as bytes, the instance's file system to read the results from,
// and each written file's inode (what the run renamed over one is new).
async function runProgram(factory, files, cwd, args) {
  const stdout = [], stderr = [];
  const sink = (bytes) => (c) => { if (c !== null) bytes.push(c); };
  let status = null;
  const mod = await factory({
    noInitialRun: true,
    quit: (code, toThrow) => { status = code; throw toThrow; },
    stdin: () => null,
    stdout: sink(stdout),
    stderr: sink(stderr),
  });
  const FS = mod.FS;
  const given = new Map();  // each written file's inode
  for (const f of files) {
    const at = HOME + '/' + f.path;
    FS.mkdirTree(at.slice(0, at.lastIndexOf('/')));
    FS.writeFile(at, f.bytes);
    given.set(at, inode(FS, at));
  }
  FS.mkdirTree(cwd);
  FS.chdir(cwd);
  const returned = mod.callMain(args);
  return { status: status === null ? returned : status,
           stdout: new Uint8Array(stdout), stderr: new Uint8Array(stderr), FS, given };
}

function inode(FS, path) {
  try { return FS.stat(path).ino; } catch (e) { return null; }
}

// A build: gamepack on the script with the options, then, when it wrote an
// image, gameview's pictures and page of that image.
async function build(factories, request) {
  const { files, script, options } = request;
  const slash = script.lastIndexOf('/');
  const folder = HOME + (slash < 0 ? '' : '/' + script.slice(0, slash));
  const name = script.slice(slash + 1);
  const started = Date.now();
  const run = await runProgram(factories.gamepack, files, folder, [...options, '--', name]);
  const milliseconds = Date.now() - started;

  // What the build put in place: each output is renamed into place, so a
  // file it wrote is a new file even where one of the picked folder had
  // the same name and bytes.
  const outputs = {};
  const suffixes = { ihx: '.ihx', listing: '_n.txt', log: '.log' };
  for (const entry of run.FS.readdir(folder)) {
    const path = folder + '/' + entry;
    if (entry.startsWith('.') || entry === name || inode(run.FS, path) === run.given.get(path)) continue;
    for (const [kind, suffix] of Object.entries(suffixes))
      if (entry.endsWith(suffix) && !(kind === 'log' && entry.endsWith('_n.txt')))
        outputs[kind] = { name: entry, bytes: run.FS.readFile(path) };
  }
  let view = null, viewError = '';
  if (run.status === 0 && outputs.ihx) {
    const shown = await runProgram(factories.gameview, [{ path: 'view/game.ihx', bytes: outputs.ihx.bytes }],
                                   HOME + '/view', ['game.ihx', 'page']);
    if (shown.status === 0) {
      view = {};
      for (const entry of shown.FS.readdir(HOME + '/view/page'))
        if (entry !== '.' && entry !== '..') view[entry] = shown.FS.readFile(HOME + '/view/page/' + entry);
    } else {
      viewError = new TextDecoder().decode(shown.stderr);
    }
  }
  return { status: run.status, stdout: run.stdout, stderr: run.stderr, outputs, view, viewError, milliseconds };
}

// --- The service worker: the network first, the kept copy without one

function serviceWorkerRole() {
  self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(CACHE_NAME).then((cache) => cache.addAll(PAGE_FILES)).then(() => self.skipWaiting()));
  });
  self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k !== CACHE_NAME).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
  });
  self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith(fetch(request).then((response) => {
      if (response.ok) {
        const copy = response.clone();
        caches.open(CACHE_NAME).then((cache) => cache.put(request, copy));
      }
      return response;
    }).catch(() => caches.match(request, { ignoreSearch: true }).then((kept) => kept || Response.error())));
  });
}

// --- The worker: builds on request

function workerRole() {
  importScripts('gamepack.js', 'gameview.js');
  const factories = { gamepack: self.createGamepack, gameview: self.createGameview };
  self.onmessage = async (event) => {
    const { id, request } = event.data;
    try {
      const result = await build(factories, request);
      self.postMessage({ id, result });
    } catch (e) {
      self.postMessage({ id, error: String(e && e.message || e) });
    }
  };
  self.postMessage({ ready: true });
}

// --- The page

function pageRole() {
  const $ = (id) => document.getElementById(id);
  const cannot = [];
  let picked = [];        // {path, file}
  let runner = null;      // (request) => Promise of a result

  // What this browser cannot do, said plainly.
  const hasWasm = typeof WebAssembly === 'object' && typeof WebAssembly.instantiate === 'function';
  if (!hasWasm)
    cannot.push('This browser cannot run WebAssembly, which the build needs. ' +
                'A current Firefox, Chrome, Edge or Safari can.');
  if (!('webkitdirectory' in document.createElement('input'))) {
    $('folder-label').classList.add('hidden');
    cannot.push('This browser cannot pick a folder: pick the script and all its pictures as files, or drop them here.');
  }
  function say() { $('cannot').textContent = cannot.join(' '); }
  say();

  if ('serviceWorker' in navigator && location.protocol.startsWith('http'))
    navigator.serviceWorker.register('page.js').catch(() => {});

  // The worker where the browser allows one here; else the programs on the
  // page itself (a copy opened from file:// in Chrome, for one).
  function startRunner() {
    return new Promise((resolve) => {
      let worker;
      const onPage = () => {
        if (worker) worker.terminate();
        cannot.push('Builds run on the page itself here (this browser starts no worker for it), so the page may pause while one runs.');
        say();
        loadScripts(['gamepack.js', 'gameview.js']).then(() => {
          const factories = { gamepack: window.createGamepack, gameview: window.createGameview };
          resolve((request) => build(factories, request));
        }, () => {
          cannot.push('The page could not load its programs (gamepack.js, gameview.js); they must be beside index.html.');
          say();
        });
      };
      try {
        worker = new Worker('page.js');
      } catch (e) {
        onPage();
        return;
      }
      const waiting = new Map();
      let next = 1;
      let ready = false;
      // A worker that cannot start leaves the builds to the page; one that
      // fails later fails the builds it was running.
      worker.onerror = (e) => {
        e.preventDefault();
        if (!ready) {
          onPage();
          return;
        }
        for (const w of waiting.values()) w.fail(new Error(e.message || 'the worker stopped'));
        waiting.clear();
      };
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.ready) {
          ready = true;
          resolve((request) => new Promise((done, fail) => {
            const id = next++;
            waiting.set(id, { done, fail });
            // The files' bytes move to the worker rather than being copied:
            // a folder of large photographs is in memory once.
            worker.postMessage({ id, request }, request.files.map((f) => f.bytes.buffer));
          }));
          return;
        }
        const w = waiting.get(m.id);
        waiting.delete(m.id);
        if (m.error) w.fail(new Error(m.error)); else w.done(m.result);
      };
    });
  }

  function loadScripts(names) {
    return names.reduce((p, name) => p.then(() => new Promise((ok, fail) => {
      const s = document.createElement('script');
      s.src = name;
      s.onload = ok;
      s.onerror = fail;
      document.head.appendChild(s);
    })), Promise.resolve());
  }

  // Files picked while the programs were still loading are built once they are in.
  if (hasWasm) {
    status('Loading gamepack…');
    startRunner().then((r) => {
      runner = r;
      refresh();
      if (picked.length) startBuild();
      else status('Ready: pick the folder of a build script and its pictures.');
    });
  }

  // --- Picking

  function take(list) {
    picked = list.filter((f) => f.path);
    const scripts = picked.map((f) => f.path)
      .filter((p) => /\.txt$/i.test(p) && !/_n\.txt$/i.test(p))
      .sort((a, b) => a.split('/').length - b.split('/').length || a.localeCompare(b));
    const select = $('script-name');
    select.textContent = '';
    for (const p of scripts) select.append(new Option(p, p));
    const game = scripts.find((p) => /(^|\/)game\.txt$/i.test(p));
    if (game) select.value = game;
    $('script-label').classList.toggle('hidden', scripts.length < 2);
    $('files').textContent = picked.length
      ? picked.length + ' files: ' + picked.map((f) => f.path).join(', ')
      : '';
    if (picked.length && !scripts.length) status('No build script (a .txt file) among the picked files.', 'failed');
    refresh();
    if (scripts.length) startBuild();
  }

  // A folder picked through the input names each file under the folder's name.
  function fromInput(input) {
    return Array.from(input.files, (file) => ({ path: file.webkitRelativePath || file.name, file }));
  }
  $('folder').addEventListener('change', (e) => take(fromInput(e.target)));
  $('picked').addEventListener('change', (e) => take(fromInput(e.target)));

  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', async (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    const entries = Array.from(e.dataTransfer.items || [], (item) => item.webkitGetAsEntry && item.webkitGetAsEntry())
      .filter(Boolean);
    if (entries.length) take(await readEntries(entries));
    else take(Array.from(e.dataTransfer.files, (file) => ({ path: file.name, file })));
  });

  async function readEntries(entries, prefix = '') {
    const out = [];
    for (const entry of entries) {
      if (entry.isFile) {
        const file = await new Promise((ok, fail) => entry.file(ok, fail));
        out.push({ path: prefix + entry.name, file });
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        let batch;
        const children = [];
        do {
          batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
          children.push(...batch);
        } while (batch.length);
        out.push(...await readEntries(children, prefix + entry.name + '/'));
      }
    }
    return out;
  }

  // --- Building

  function options() {
    const o = ['--encoding', $('encoding').value];
    const levels = $('levels').value.trim();
    if (levels) o.push('--levels', levels);
    if ($('dither').value !== 'none') o.push('--dither', $('dither').value);
    if ($('werror').checked) o.push('-Werror');
    if ($('check').checked) o.push('--check');
    return o;
  }

  function refresh() {
    $('build').disabled = !runner || !picked.length || !$('script-name').value;
  }

  function status(text, kind) {
    $('status').textContent = text;
    $('status').className = kind || '';
  }

  $('build').addEventListener('click', startBuild);
  for (const id of ['encoding', 'levels', 'dither', 'werror', 'check', 'script-name'])
    $(id).addEventListener('change', () => { if (picked.length && runner) startBuild(); });
  // The levels' field also builds on Enter, where leaving it would be a step more.
  $('levels').addEventListener('keydown', (e) => { if (e.key === 'Enter' && picked.length && runner) startBuild(); });

  // A build asked for while one runs (another folder picked, an option
  // changed) runs once that one is done, with what is picked then.
  let building = false, again = false;
  async function startBuild() {
    if (!runner || !$('script-name').value) return;
    if (building) {
      again = true;
      return;
    }
    building = true;
    again = false;
    $('build').disabled = true;
    status('Building…');
    // What is asked now is what this build does; what is asked from here on
    // waits for the next one.
    const script = $('script-name').value, asked = options(), files = picked;
    try {
      const request = { script, options: asked,
                        files: await Promise.all(files.map(async (f) => ({ path: f.path, bytes: new Uint8Array(await f.file.arrayBuffer()) }))) };
      // The script's own bytes stay here, for showing it with its slips.
      const shown = request.files.find((f) => f.path === request.script);
      const scriptBytes = shown ? shown.bytes.slice() : new Uint8Array(0);
      const result = await runner(request);
      show(result, scriptBytes, request);
    } catch (e) {
      status('The build could not run: ' + (e && e.message || e), 'failed');
    } finally {
      building = false;
      refresh();
      if (again) startBuild();
    }
  }

  // --- Showing a result

  const DIAGNOSTIC = /^(.*?):(\d+):(\d+): (error|warning|note): (.*)$/;
  const UNPLACED = /^(.*?): (error|warning|note): (.*)$/;

  function show(r, scriptBytes, request) {
    // The report quotes the script's texts in the script's own bytes: each
    // line is read as UTF-8 where it is, else as Shift-JIS.
    const err = splitBytes(r.stderr).map(decodeLine).join('\n');
    const lines = err.split('\n');
    while (lines.length && lines[lines.length - 1] === '') lines.pop();
    const closing = lines.length ? lines[lines.length - 1] : '';
    const checking = request.options.includes('--check');
    const ok = r.status === 0;
    status(ok ? (checking ? 'Checked: nothing written.' : 'Built in ' + r.milliseconds + ' ms.')
              : 'The build failed (status ' + r.status + ').', ok ? 'ok' : 'failed');
    $('budget').textContent = closing;
    $('report').textContent = err;
    $('result').classList.remove('hidden');

    const diagnostics = [];
    for (const line of lines) {
      let m = DIAGNOSTIC.exec(line);
      if (m) { diagnostics.push({ line: +m[2], column: +m[3], kind: m[4], message: m[5] }); continue; }
      m = UNPLACED.exec(line);
      if (m) diagnostics.push({ line: 0, column: 0, kind: m[2], message: m[3] });
    }
    const list = $('diagnostics');
    list.textContent = '';
    for (const d of diagnostics) {
      const li = document.createElement('li');
      li.className = d.kind;
      if (d.line) {
        const place = document.createElement('span');
        place.className = 'place';
        place.textContent = d.line + ':' + d.column;
        li.append(place);
      }
      const kind = document.createElement('span');
      kind.className = 'kind';
      kind.textContent = d.kind + ': ';
      li.append(kind, d.message);
      list.append(li);
    }
    if (!diagnostics.length) {
      const li = document.createElement('li');
      li.textContent = ok ? 'No errors or warnings.' : closing;
      list.append(li);
    }
    showScript(scriptBytes, diagnostics, request);

    // Each button names its file, written or not: the script's name less
    // its extension, as gamepack names its outputs.
    const name = request.script.slice(request.script.lastIndexOf('/') + 1);
    const base = name.lastIndexOf('.') > 0 ? name.slice(0, name.lastIndexOf('.')) : name;
    const names = { ihx: base + '.ihx', listing: base + '_n.txt', log: base + '.log' };
    for (const button of document.querySelectorAll('[data-output]')) {
      const out = r.outputs[button.dataset.output];
      button.disabled = !out;
      button.querySelector('span').textContent = out ? out.name : names[button.dataset.output];
      button.onclick = out ? () => download(out) : null;
    }
    showView(r.view);
    // gameview refusing an image gamepack wrote would be a fault of theirs:
    // said as it is, not hidden.
    $('view-error').textContent = r.viewError ? 'gameview could not show the image: ' + r.viewError : '';
  }

  function splitBytes(bytes) {
    const lines = [];
    let start = 0;
    for (let i = 0; i <= bytes.length; i++) {
      if (i === bytes.length || bytes[i] === 10) {
        lines.push(bytes.subarray(start, i));
        start = i + 1;
      }
    }
    return lines;
  }

  function decodeLine(bytes) {
    try { return new TextDecoder('utf-8', { fatal: true }).decode(bytes); }
    catch (e) { return new TextDecoder('shift_jis').decode(bytes); }
  }

  function decodeScript(bytes, encoding) {
    if (encoding === 'utf-8') return new TextDecoder('utf-8').decode(bytes);
    if (encoding === 'shift-jis') return new TextDecoder('shift_jis').decode(bytes);
    try { return new TextDecoder('utf-8', { fatal: true }).decode(bytes); }
    catch (e) { return new TextDecoder('shift_jis').decode(bytes); }
  }

  // The script with its line numbers, each slip's message under its line,
  // the first slip's line scrolled into view.
  function showScript(bytes, diagnostics, request) {
    const box = $('script');
    box.textContent = '';
    const text = decodeScript(bytes, request.options[request.options.indexOf('--encoding') + 1]);
    const lines = text.split(/\r\n|\r|\n/);
    if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
    let first = null;
    lines.forEach((line, i) => {
      const row = document.createElement('div');
      row.className = 'line';
      row.id = 'line-' + (i + 1);
      const no = document.createElement('span');
      no.className = 'no';
      no.textContent = i + 1;
      const t = document.createElement('span');
      t.className = 'text';
      t.textContent = line;
      row.append(no, t);
      box.append(row);
      for (const d of diagnostics.filter((x) => x.line === i + 1)) {
        row.classList.add(d.kind === 'error' ? 'slipped' : 'warned');
        const slip = document.createElement('div');
        slip.className = 'slip ' + d.kind;
        slip.textContent = d.line + ':' + d.column + ' ' + d.kind + ': ' + d.message;
        box.append(slip);
        if (!first || d.kind === 'error' && !first.error) first = { row, error: d.kind === 'error' };
      }
    });
    // A slip past the last line (a value missing at the end) shows at the end.
    for (const d of diagnostics.filter((x) => x.line > lines.length)) {
      const slip = document.createElement('div');
      slip.className = 'slip ' + d.kind;
      slip.textContent = d.line + ':' + d.column + ' ' + d.kind + ': ' + d.message;
      box.append(slip);
      if (!first) first = { row: slip, error: d.kind === 'error' };
    }
    if (first) first.row.scrollIntoView({ block: 'center' });
  }

  function download(out) {
    const url = URL.createObjectURL(new Blob([out.bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = out.name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // gameview's page of the image, its pictures from memory, in a frame as
  // tall as the page it holds.
  let viewUrls = [];
  function showView(view) {
    for (const u of viewUrls) URL.revokeObjectURL(u);
    viewUrls = [];
    const frame = $('view');
    const shown = !!(view && view['index.html']);
    frame.classList.toggle('hidden', !shown);
    $('view-title').classList.toggle('hidden', !shown);
    if (!shown) { frame.removeAttribute('srcdoc'); return; }
    let html = new TextDecoder().decode(view['index.html']);
    html = html.replace(/(src|href)="([^"/:]+\.png)"/g, (whole, attr, name) => {
      if (!view[name]) return whole;
      const url = URL.createObjectURL(new Blob([view[name]], { type: 'image/png' }));
      viewUrls.push(url);
      return attr + '="' + url + '"';
    });
    // Less margin than on a page of its own, for the frame's narrower room;
    // no scroll bar of its own, the frame being as tall as the page.
    html = html.replace('</head>', '<style>html { overflow-y: hidden; } body { margin: 0.5em; }</style></head>');
    frame.onload = fitFrame;
    frame.srcdoc = html;
  }
  function fitFrame() {
    const frame = $('view');
    const doc = frame.contentDocument;
    if (doc && doc.documentElement) frame.style.height = doc.documentElement.scrollHeight + 'px';
  }
  window.addEventListener('resize', fitFrame);
}

// Under node the script is the tests' runner of the programs (tests/web/run-node.js).
if (typeof module === 'object' && module.exports) module.exports = { runProgram, build, HOME };
else if (typeof ServiceWorkerGlobalScope !== 'undefined' && self instanceof ServiceWorkerGlobalScope) serviceWorkerRole();
else if (typeof document === 'undefined' && typeof importScripts === 'function') workerRole();
else pageRole();
