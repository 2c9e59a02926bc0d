#!/bin/sh
# The wall time of building the shipped example, as a user runs it: the
# build with its dependency file, best and median of RUNS runs, for each
# gamepack given (so that an older tree's build can be set beside the
# current one). What putting the outputs in place costs shows here: each
# output is synced to the disk before it is renamed, and its folder after.
# Reports only; it never fails.
#
#   bench/example_bench.sh build/gamepack [other/gamepack ...]
#
# RUNS sets the runs per figure; DIR the folder the example is copied to
# (default: a new folder under TMPDIR), since the cost of a sync depends on
# the file system.

RUNS=${RUNS:-50}
here=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d ${DIR:+"$DIR/example_bench.XXXXXX"}) || exit 0
trap 'rm -rf "$work"' EXIT INT TERM
cp "$here"/examples/*.txt "$here"/examples/*.bmp "$here"/examples/*.pgm "$here"/examples/*.pbm \
   "$here"/examples/*.png "$work"/ 2>/dev/null

echo "The example's build (game.txt, -M game.d) in $work, $RUNS runs:"
for exe in "$@"; do
    python3 - "$RUNS" "$exe" "$work" <<'PY'
import os, subprocess, sys, time
runs, exe, work = int(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
times, status = [], None
for _ in range(runs):
    start = time.perf_counter()
    status = subprocess.call([exe, "-M", "game.d", "game.txt"], cwd=work,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
times.sort()
print("  %-52s best %7.2f ms  median %7.2f ms  exit %d" %
      (exe, times[0] * 1000, times[len(times) // 2] * 1000, status))
PY
done
exit 0
