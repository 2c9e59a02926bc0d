#!/usr/bin/env python3
"""The page against the native build, for the same two builds: the shipped
example, and one graphic from a 4000x3000 JPEG photograph (ImageMagick's
plasma, quality 90). In the page each build runs in headless Chromium's
worker as the page runs it (the time the page reports: the wasm module's
fresh instance and gamepack's run, gameview's page left out); natively it is
the whole gamepack process. Prints the median of RUNS runs of each; reports
figures and judges none.

  bench/web_vs_native.py build-web/web build/gamepack [RUNS]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import page_test  # noqa: E402  (its static server and DevTools client)


def main():
    site, gamepack = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'examples')
    page_test.ARGS = type('Args', (), {'examples': examples})
    work = tempfile.mkdtemp(prefix='gamepack-web-bench-')
    try:
        example = page_test.example_copy(work, 'example')
        photo = os.path.join(work, 'photo')
        os.makedirs(photo)
        subprocess.run(['convert', '-size', '4000x3000', '-seed', '1', 'plasma:fractal', '-quality', '90',
                        os.path.join(photo, 'big.jpg')], check=True)
        shutil.copy(os.path.join(examples, 'owl.pgm'), photo)
        with open(os.path.join(photo, 'game.txt'), 'w') as f:
            f.write('1,0,3,,0,A\n0,owl.pgm,B,owl.pgm,owl.pgm,owl.pgm,,,,,,,,,,,big.jpg,1\nowl.pgm,C\n')

        server = page_test.Server(site)
        browser = page_test.Browser(os.path.join(work, 'profile'), work)
        url = 'http://127.0.0.1:%d/index.html' % server.port
        print('%-28s %12s %12s' % ('build', 'page (wasm)', 'native'))
        for name, folder in (('the example', example), ('a 4000x3000 JPEG graphic', photo)):
            page_ms = []
            for i in range(runs):
                browser.open(url)
                browser.wait_for("!!document.getElementById('build')", 'its controls')
                browser.pick('#folder', [folder])
                text = browser.wait_for("document.getElementById('status').className === 'ok' && "
                                        "document.getElementById('status').textContent", 'a finished build')
                page_ms.append(float(re.search(r'(\d+) ms', text).group(1)))
            native_ms = []
            for i in range(runs):
                scratch = os.path.join(work, 'native-%s-%d' % (os.path.basename(folder), i))
                shutil.copytree(folder, scratch)
                started = time.perf_counter()
                subprocess.run([gamepack, '-q', 'game.txt'], cwd=scratch, check=True)
                native_ms.append((time.perf_counter() - started) * 1000)
            print('%-28s %9.0f ms %9.0f ms' % (name, statistics.median(page_ms), statistics.median(native_ms)))
        browser.close()
        server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
