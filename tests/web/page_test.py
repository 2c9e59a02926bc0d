#!/usr/bin/env python3
"""The page in a real browser: headless Chromium opens it from a static
server on 127.0.0.1 and is driven through the DevTools protocol. It picks the
shipped example's folder, builds, downloads game.ihx and compares it with the
native build's; a script with a slip shows the slip's LINE:COLUMN next to its
line, in view; the page fits a 400-pixel-wide window without a horizontal
scroll bar; and, the server gone, the page opens again and builds.

  page_test.py --site build-web/web --gamepack build/gamepack --examples examples
"""
import argparse
import base64
import functools
import http.server
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

try:
    import websocket
except ImportError:  # Debian's python3-websocket, under another python3
    sys.path.append('/usr/lib/python3/dist-packages')
    import websocket

ARGS = None
# The exit status that tells CTest the tests were skipped.
SKIPPED = 77
# Every wait is bounded: a page that never answers fails the test.
WAIT_SECONDS = 90


def find_browser():
    named = os.environ.get('GAMEPACK_CHROMIUM')
    if named:
        return named
    for name in ('chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable'):
        path = shutil.which(name)
        if path:
            return path
    return None


class Server:
    """The page's folder as a plain static host on 127.0.0.1."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Browser:
    """Headless Chromium and one page of it, over the DevTools protocol."""

    def __init__(self, profile, downloads):
        browser = find_browser()
        command = [browser, '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                   '--disable-background-networking', '--disable-component-update', '--disable-sync',
                   '--user-data-dir=' + profile, '--remote-debugging-port=0', '--window-size=1200,900',
                   'about:blank']
        if hasattr(os, 'geteuid') and os.geteuid() == 0:
            command.insert(1, '--no-sandbox')  # Chromium starts as root only so
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        url = None
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            if line.startswith('DevTools listening on '):
                url = line.split(' ', 3)[3].strip()
                break
        if not url:
            self.process.kill()
            raise RuntimeError('Chromium did not start its DevTools endpoint')
        threading.Thread(target=self.process.stderr.read, daemon=True).start()
        self.ws = websocket.create_connection(url, timeout=WAIT_SECONDS)
        self.next_id = 0
        self.events = queue.Queue()
        self.replies = {}
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        target = self.call('Target.createTarget', {'url': 'about:blank'}, session=None)['targetId']
        self.session = self.call('Target.attachToTarget', {'targetId': target, 'flatten': True},
                                 session=None)['sessionId']
        self.call('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads,
                                                  'eventsEnabled': True}, session=None)
        for domain in ('Page', 'Runtime', 'DOM'):
            self.call(domain + '.enable')

    def _read(self):
        while True:
            try:
                message = json.loads(self.ws.recv())
            except Exception:
                return
            if 'id' in message:
                with self.lock:
                    slot = self.replies.get(message['id'])
                if slot:
                    slot.put(message)
            else:
                self.events.put(message)

    def call(self, method, params=None, session='page'):
        with self.lock:
            self.next_id += 1
            number = self.next_id
            slot = queue.Queue()
            self.replies[number] = slot
        message = {'id': number, 'method': method, 'params': params or {}}
        if session == 'page':
            message['sessionId'] = self.session
        self.ws.send(json.dumps(message))
        reply = slot.get(timeout=WAIT_SECONDS)
        if 'error' in reply:
            raise RuntimeError('%s: %s' % (method, reply['error']))
        return reply.get('result', {})

    def evaluate(self, expression):
        result = self.call('Runtime.evaluate', {'expression': expression, 'returnByValue': True,
                                                'awaitPromise': True})
        if 'exceptionDetails' in result:
            raise RuntimeError('%s: %s' % (expression, result['exceptionDetails']))
        return result['result'].get('value')

    def wait_for(self, expression, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError('the page never showed ' + what)

    def wait_event(self, method, deadline_seconds=WAIT_SECONDS):
        deadline = time.monotonic() + deadline_seconds
        while time.monotonic() < deadline:
            try:
                event = self.events.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            if event.get('method') == method:
                return event
        raise AssertionError('no ' + method)

    def open(self, url):
        while not self.events.empty():
            self.events.get()
        self.call('Page.navigate', {'url': url})
        self.wait_event('Page.loadEventFired')

    def pick(self, selector, paths):
        root = self.call('DOM.getDocument')['root']['nodeId']
        node = self.call('DOM.querySelector', {'nodeId': root, 'selector': selector})['nodeId']
        self.call('DOM.setFileInputFiles', {'nodeId': node, 'files': paths})

    def close(self):
        try:
            self.call('Browser.close', session=None)
        except Exception:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.ws.close()
        self.process.stderr.close()


def example_copy(parent, name):
    """The example's script and pictures alone, in parent/name."""
    folder = os.path.join(parent, name)
    os.makedirs(folder)
    for entry in os.listdir(ARGS.examples):
        if entry.endswith(('.txt', '.bmp', '.pgm', '.pbm', '.ppm', '.png')) and not entry.endswith('_n.txt'):
            shutil.copy(os.path.join(ARGS.examples, entry), folder)
    return folder


def native_build(folder, script='game.txt'):
    run = subprocess.run([ARGS.gamepack, script], cwd=folder, capture_output=True)
    return run


def closing_line(stderr):
    """The last line of standard error as the page shows it: UTF-8, or the
    script's own Shift-JIS where a message quotes the script."""
    line = stderr.rstrip(b'\n').split(b'\n')[-1]
    try:
        return line.decode('utf-8')
    except UnicodeDecodeError:
        return line.decode('cp932', 'replace')


BUILT = "document.getElementById('status').className"


@unittest.skipIf(find_browser() is None, 'no Chromium found (setup.sh --web installs Debian\'s chromium)')
class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='gamepack-page-')
        cls.downloads = os.path.join(cls.scratch, 'downloads')
        os.makedirs(cls.downloads)
        cls.server = Server(ARGS.site)
        cls.url = 'http://127.0.0.1:%d/index.html' % cls.server.port
        cls.browser = Browser(os.path.join(cls.scratch, 'profile'), cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        try:
            cls.server.stop()
        except Exception:
            pass
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def build_folder(self, selector, paths):
        b = self.browser
        b.wait_for("!!document.getElementById('build') && !document.querySelector('#cannot').textContent.includes('WebAssembly')", 'its controls')
        b.evaluate("document.getElementById('status').className = 'waiting'")
        b.pick(selector, paths)
        return b.wait_for("['ok', 'failed'].includes(%s) && %s" % (BUILT, BUILT), 'a finished build')

    def test_1_example_folder_builds_the_native_bytes(self):
        b = self.browser
        b.open(self.url)
        folder = example_copy(self.scratch, 'example')
        native = example_copy(os.path.join(self.scratch, 'native'), 'example')
        self.assertEqual(native_build(native).returncode, 0)
        self.assertEqual(self.build_folder('#folder', [folder]), 'ok',
                         b.evaluate("document.getElementById('report').textContent"))
        # The closing line on the 32 KiB budget, as the native build ends.
        closing = closing_line(native_build(native).stderr)
        self.assertEqual(b.evaluate("document.getElementById('budget').textContent"), closing)
        self.assertIn('32768', closing)

        b.evaluate("document.querySelector('[data-output=ihx]').click()")
        target = os.path.join(self.downloads, 'game.ihx')
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline and not (os.path.exists(target) and os.path.getsize(target) > 0):
            time.sleep(0.1)
        with open(target, 'rb') as f, open(os.path.join(native, 'game.ihx'), 'rb') as g:
            self.assertEqual(f.read(), g.read())
        labels = b.evaluate("Array.from(document.querySelectorAll('[data-output]'), b => b.disabled ? '' : b.textContent.trim())")
        self.assertEqual(labels, ['Download game.ihx', 'Download game_n.txt', 'Download game.log'])

        # gameview's page of the result, every picture in it loaded.
        pictures = b.wait_for("""(() => { const d = document.getElementById('view').contentDocument;
            if (!d || !d.images.length) return null;
            const imgs = Array.from(d.images);
            return imgs.every(i => i.complete) ? [imgs.length, imgs.filter(i => i.naturalWidth > 0).length] : null; })()""",
                              "gameview's page")
        self.assertGreater(pictures[0], 0)
        self.assertEqual(pictures[1], pictures[0])
        # And all of it under a policy that lets nothing come from another host.
        policy = b.evaluate("document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
        self.assertIn("default-src 'self'", policy)
        self.assertNotIn('http', policy)
        self.assertNotIn('*', policy)

    def test_1b_a_folder_or_its_files_dropped_build_as_picked(self):
        b = self.browser
        native = example_copy(os.path.join(self.scratch, 'drop-native'), 'example')
        closing = closing_line(native_build(native).stderr)
        for what in ('folder', 'files'):
            with self.subTest(dropped=what):
                b.open(self.url)
                folder = example_copy(os.path.join(self.scratch, 'drop-' + what), 'example')
                paths = [folder] if what == 'folder' else [os.path.join(folder, n) for n in sorted(os.listdir(folder))]
                b.wait_for("!!document.getElementById('build')", 'its controls')
                b.evaluate("document.getElementById('status').className = 'waiting'")
                x, y = b.evaluate("(() => { const r = document.getElementById('drop').getBoundingClientRect();"
                                  " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                data = {'items': [], 'files': paths, 'dragOperationsMask': 1}
                for kind in ('dragEnter', 'dragOver', 'drop'):
                    b.call('Input.dispatchDragEvent', {'type': kind, 'x': x, 'y': y, 'data': data})
                self.assertEqual(b.wait_for("['ok', 'failed'].includes(%s) && %s" % (BUILT, BUILT), 'a finished build'), 'ok')
                self.assertEqual(b.evaluate("document.getElementById('budget').textContent"), closing)

    def test_2_a_slip_shows_its_place_next_to_its_line(self):
        b = self.browser
        b.open(self.url)
        folder = example_copy(os.path.join(self.scratch, 'slip'), 'example')
        script = os.path.join(folder, 'game.txt')
        with open(script, 'rb') as f:
            text = f.read()
        with open(script, 'wb') as f:
            f.write(text.replace(b'owl.pgm,', b'owl.pgn,', 1))
        run = native_build(folder)
        self.assertEqual(run.returncode, 1)
        first = run.stderr.decode('utf-8', 'replace').split('\n')[0]  # game.txt:LINE:COLUMN: error: ...
        line, column = first.split(':')[1:3]
        files = [os.path.join(folder, n) for n in sorted(os.listdir(folder))]
        self.assertEqual(self.build_folder('#picked', files), 'failed')
        # No image: only the log, which holds the message, is there to take.
        offered = b.evaluate("Array.from(document.querySelectorAll('[data-output]'), b => [b.textContent.trim(), b.disabled])")
        self.assertEqual(offered, [['Download game.ihx', True], ['Download game_n.txt', True],
                                   ['Download game.log', False]])
        place = '%s:%s' % (line, column)
        shown = b.evaluate("Array.from(document.querySelectorAll('#diagnostics .place'), e => e.textContent)")
        self.assertIn(place, shown)
        slip = b.evaluate("""(() => { const s = document.querySelector('#script .slip.error');
            const box = document.getElementById('script').getBoundingClientRect();
            const r = s.getBoundingClientRect();
            return {text: s.textContent, line: s.previousElementSibling.id,
                    inView: r.top >= box.top && r.bottom <= box.bottom && r.top >= 0 && r.bottom <= innerHeight}; })()""")
        self.assertTrue(slip['text'].startswith(place + ' error: '), slip['text'])
        self.assertEqual(slip['line'], 'line-' + line)
        self.assertTrue(slip['inView'], 'the slip is scrolled out of view')
        self.assertEqual(b.evaluate("document.getElementById('budget').textContent"),
                         closing_line(run.stderr))

    def test_2b_what_is_asked_during_a_build_is_built_after_it(self):
        b = self.browser
        b.open(self.url)
        folder = example_copy(os.path.join(self.scratch, 'during'), 'example')
        # A large file the script does not name keeps the build busy a while.
        with open(os.path.join(folder, 'notes.dat'), 'wb') as f:
            f.write(bytes(96 << 20))
        b.wait_for("document.getElementById('status').textContent.startsWith('Ready')", 'its programs loaded')
        b.evaluate("document.getElementById('status').className = 'waiting'")
        # --check is asked for while the build of the picked folder runs.
        b.pick('#folder', [folder])
        b.wait_for("document.getElementById('status').textContent.startsWith('Building')", 'the build running')
        b.evaluate("document.getElementById('check').click()")
        b.wait_for("document.getElementById('budget').textContent.endsWith('warnings')", 'the checking run')
        self.assertEqual(b.evaluate("document.getElementById('budget').textContent"), '0 errors, 0 warnings')

    def test_2c_each_option_control_builds_as_its_option(self):
        b = self.browser
        cases = [
            ("document.getElementById('dither').value = 'ordered'", ['--dither', 'ordered']),
            ("document.getElementById('dither').value = 'diffusion'", ['--dither', 'diffusion']),
            ("document.getElementById('levels').value = '50,120,200'", ['--levels', '50,120,200']),
            ("document.getElementById('levels').value = '#0f380f,#306230,#8bac0f,#9bbc0f'",
             ['--levels', '#0f380f,#306230,#8bac0f,#9bbc0f']),
            ("document.getElementById('encoding').value = 'shift-jis'", ['--encoding', 'shift-jis']),
            ("document.getElementById('encoding').value = 'utf-8'", ['--encoding', 'utf-8']),
            ("document.getElementById('werror').checked = true", ['-Werror']),
            ("document.getElementById('check').checked = true", ['--check']),
        ]
        for n, (setting, args) in enumerate(cases):
            with self.subTest(option=' '.join(args)):
                b.open(self.url)
                folder = example_copy(os.path.join(self.scratch, 'option-%d' % n), 'example')
                native = example_copy(os.path.join(self.scratch, 'option-native-%d' % n), 'example')
                run = subprocess.run([ARGS.gamepack] + args + ['game.txt'], cwd=native, capture_output=True)
                b.wait_for("document.getElementById('status').textContent.startsWith('Ready')", 'its programs loaded')
                b.evaluate(setting)
                b.evaluate("document.getElementById('status').className = 'waiting'")
                b.pick('#folder', [folder])
                shown = b.wait_for("['ok', 'failed'].includes(%s) && %s" % (BUILT, BUILT), 'a finished build')
                self.assertEqual(shown, 'ok' if run.returncode == 0 else 'failed')
                self.assertEqual(b.evaluate("document.getElementById('budget').textContent"),
                                 closing_line(run.stderr))
                ihx = os.path.join(native, 'game.ihx')
                offered = not b.evaluate("document.querySelector('[data-output=ihx]').disabled")
                self.assertEqual(offered, os.path.exists(ihx))
                if offered:
                    into = os.path.join(self.scratch, 'option-downloads-%d' % n)
                    os.makedirs(into)
                    b.call('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': into}, session=None)
                    b.evaluate("document.querySelector('[data-output=ihx]').click()")
                    got = os.path.join(into, 'game.ihx')
                    deadline = time.monotonic() + WAIT_SECONDS
                    while time.monotonic() < deadline and not (os.path.exists(got) and os.path.getsize(got) > 0):
                        time.sleep(0.05)
                    with open(got, 'rb') as f, open(ihx, 'rb') as g:
                        self.assertEqual(f.read(), g.read())
        b.call('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': self.downloads}, session=None)

    def test_3_fits_400_pixels_without_a_horizontal_scroll(self):
        b = self.browser
        b.call('Emulation.setDeviceMetricsOverride', {'width': 400, 'height': 800, 'deviceScaleFactor': 1,
                                                      'mobile': False})
        try:
            b.open(self.url)
            self.assertEqual(self.build_folder('#folder', [example_copy(os.path.join(self.scratch, 'narrow'), 'example')]), 'ok')
            b.evaluate("(() => { const f = document.getElementById('view'); return new Promise(r => setTimeout(r, 300)); })()")
            widths = b.evaluate("[document.documentElement.scrollWidth, document.documentElement.clientWidth, innerWidth]")
            self.assertLessEqual(widths[0], widths[1], 'the page scrolls sideways at 400 px: %r' % widths)
            # Nor is gameview's page in it cut off at the side.
            inner = b.evaluate("(() => { const d = document.getElementById('view').contentDocument.documentElement;"
                               " return [d.scrollWidth, d.clientWidth]; })()")
            self.assertLessEqual(inner[0], inner[1], "gameview's page scrolls sideways at 400 px: %r" % inner)
            shot = b.call('Page.captureScreenshot', {'captureBeyondViewport': True})
            artifacts = os.environ.get('GAMEPACK_ARTIFACTS')
            if artifacts:
                os.makedirs(artifacts, exist_ok=True)
                with open(os.path.join(artifacts, 'page-400.png'), 'wb') as f:
                    f.write(base64.b64decode(shot['data']))
        finally:
            b.call('Emulation.clearDeviceMetricsOverride')

    def test_3b_a_copy_opened_from_the_disk_builds(self):
        b = self.browser
        copy = os.path.join(self.scratch, 'copy')
        shutil.copytree(ARGS.site, copy)
        b.open('file://' + os.path.join(copy, 'index.html'))
        b.wait_for("document.getElementById('status').textContent.startsWith('Ready')", 'its programs loaded')
        native = example_copy(os.path.join(self.scratch, 'disk-native'), 'example')
        closing = closing_line(native_build(native).stderr)
        self.assertEqual(self.build_folder('#folder', [example_copy(os.path.join(self.scratch, 'disk'), 'example')]), 'ok')
        self.assertEqual(b.evaluate("document.getElementById('budget').textContent"), closing)
        pictures = b.wait_for("""(() => { const d = document.getElementById('view').contentDocument;
            if (!d || !d.images.length) return null;
            const imgs = Array.from(d.images);
            return imgs.every(i => i.complete) ? [imgs.length, imgs.filter(i => i.naturalWidth > 0).length] : null; })()""",
                              "gameview's page")
        self.assertEqual(pictures[1], pictures[0])

    def test_4_opens_and_builds_without_the_network(self):
        b = self.browser
        b.open(self.url)
        # Once the offline copy is kept, the server goes away.
        b.evaluate("navigator.serviceWorker.ready.then(() => true)")
        b.wait_for("!!navigator.serviceWorker.controller", 'its offline copy in charge')
        self.__class__.server.stop()
        b.open(self.url)
        self.assertEqual(b.evaluate("document.querySelector('h1').textContent"), 'gamepack')
        self.assertEqual(self.build_folder('#folder', [example_copy(os.path.join(self.scratch, 'offline'), 'example')]), 'ok')


class PageInALesserBrowser(unittest.TestCase):
    """What the page says where a browser lacks what it needs."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='gamepack-page-')
        cls.server = Server(ARGS.site)
        cls.url = 'http://127.0.0.1:%d/index.html' % cls.server.port

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def notice_without(self, removal, name):
        browser = Browser(os.path.join(self.scratch, name), self.scratch)
        try:
            browser.call('Page.addScriptToEvaluateOnNewDocument', {'source': removal})
            browser.open(self.url)
            return browser.evaluate("[document.getElementById('cannot').textContent,"
                                    " getComputedStyle(document.getElementById('folder-label')).display]")
        finally:
            browser.close()

    @unittest.skipIf(find_browser() is None, 'no Chromium found')
    def test_without_webassembly_it_says_it_cannot_build(self):
        notice, _ = self.notice_without('delete window.WebAssembly;', 'no-wasm')
        self.assertIn('cannot run WebAssembly', notice)

    @unittest.skipIf(find_browser() is None, 'no Chromium found')
    def test_without_folder_picking_it_asks_for_files(self):
        notice, folder = self.notice_without('delete HTMLInputElement.prototype.webkitdirectory;', 'no-folder')
        self.assertIn('cannot pick a folder', notice)
        self.assertEqual(folder, 'none')


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True, help="the wasm build's web/ folder")
    parser.add_argument('--gamepack', required=True, help='the native gamepack')
    parser.add_argument('--examples', required=True, help='the shipped example')
    ARGS, rest = parser.parse_known_args()
    for name in ('site', 'gamepack', 'examples'):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    if find_browser() is None:
        print("no Chromium found (setup.sh --web installs Debian's chromium): skipped")
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
