#!/bin/sh
# The shipped example's build by the Linux gamepack and by the Windows one
# under wine64: best and median of RUNS runs of each as a user runs it (for
# wine, a start of wine's own each time), and the Windows builds run one
# after another by one cmd under one wine, which leaves wine's start out.
# Reports only; it never fails.
#
#   bench/windows_example_bench.sh build/gamepack build-win/gamepack.exe
#
# RUNS sets the runs per figure; WINEPREFIX the wine prefix (default: the
# cross build's own, wine-prefix beside gamepack.exe).

RUNS=${RUNS:-20}
here=$(cd "$(dirname "$0")/.." && pwd)
linux=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
windows=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine64
export WINEPREFIX="${WINEPREFIX:-$(dirname "$windows")/wine-prefix}" WINEDEBUG=-all

work=$(mktemp -d) || exit 0
trap 'rm -rf "$work"' EXIT INT TERM
cp "$here"/examples/*.txt "$here"/examples/*.bmp "$here"/examples/*.pgm "$here"/examples/*.pbm \
   "$here"/examples/*.png "$work"/ 2>/dev/null
"$wine" wineboot -i >/dev/null 2>&1

echo "The example's build (game.txt) in $work, $RUNS runs:"
python3 - "$RUNS" "$work" "$linux" "$wine" "$windows" <<'PY'
import subprocess, sys, time
runs, work, linux, wine, windows = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]

def timed(command):
    times, status = [], None
    for _ in range(runs):
        start = time.perf_counter()
        status = subprocess.call(command, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    times.sort()
    return times[0], times[len(times) // 2], status

def show(label, best, median, status):
    print("  %-44s best %8.2f ms  median %8.2f ms  exit %d" % (label, best * 1000, median * 1000, status))

native = timed([linux, "game.txt"])
show("Linux gamepack", *native)
under = timed([wine, windows, "game.txt"])
show("gamepack.exe under wine, a wine start each", *under)
winpath = "Z:" + windows.replace("/", "\\")
with open(work + "/runs.bat", "w") as bat:
    bat.write("@echo off\r\n" + ("%s game.txt 2> nul\r\n" % winpath) * runs)
start = time.perf_counter()
status = subprocess.call([wine, "cmd", "/c", "runs.bat"], cwd=work, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
each = (time.perf_counter() - start) / runs
print("  %-44s each     %8.2f ms  (one cmd runs all %d)" % ("gamepack.exe under one wine", each * 1000, runs))
print("  under wine / Linux, medians: %.1fx a wine start each, %.1fx under one wine" %
      (under[1] / native[1], each / native[1]))
PY
exit 0
