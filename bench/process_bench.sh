#!/bin/sh
# Whole-process figures for builds with large graphics, beside cat of the same
# files and ImageMagick doing the same job (load, gray, 144 wide by nearest
# pixel): the best wall time and the largest peak resident memory of a few
# runs of each. Reports only; it never fails.
#
#   bench/process_bench.sh build/gamepack [other/gamepack ...]
#
# Each gamepack given is measured in turn, so that a build of an older tree
# can be set beside the current one. RUNS sets the runs per figure.

RUNS=${RUNS:-5}
CONVERT=/usr/bin/convert  # the real ImageMagick, not a wrapper

work=$(mktemp -d) || exit 0
trap 'rm -rf "$work"' EXIT INT TERM

# A 24-bit BMP header (54 bytes, bottom-up, no palette) for width x height.
bmp_header() {
    python3 - "$1" "$2" <<'EOF'
import struct, sys
w, h = map(int, sys.argv[1:])
stride = (w * 3 + 3) // 4 * 4
sys.stdout.buffer.write(b"BM" + struct.pack("<IHHI", 54 + stride * h, 0, 0, 54) +
                        struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, stride * h, 2835, 2835, 0, 0))
EOF
}

# A picture with real content: random pixels, so that bands rarely repeat.
make_random_bmp() {
    bmp_header "$2" "$3" > "$1"
    head -c $(( ($2 * 3 + 3) / 4 * 4 * $3 )) /dev/urandom >> "$1"
}

# A valid picture that is a hole on disk: black, and costs no disk.
make_sparse_bmp() {
    bmp_header "$2" "$3" > "$1"
    truncate -s $(( 54 + ($2 * 3 + 3) / 4 * 4 * $3 )) "$1"
}

# Best wall time and largest peak of RUNS runs of a command line. The peak
# comes from /usr/bin/time, whose small process forks the command: a child
# forked from the interpreter would count the interpreter's own memory.
measure() {
    python3 - "$RUNS" "$1" "$2" <<'EOF'
import subprocess, sys, tempfile, time
runs, command, label = int(sys.argv[1]), sys.argv[2], sys.argv[3]
best, peak, status = None, 0, None
with tempfile.NamedTemporaryFile() as report:
    for _ in range(runs):
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", report.name, "sh", "-c", "exec " + command],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None or elapsed < best else best
        with open(report.name) as f:
            numbers = [int(w) for w in f.read().split() if w.isdigit()]
        peak = max([peak] + numbers[-1:])
print("  %-52s %8.3f s %9d KiB  exit %d" % (label, best, peak, status))
EOF
}

record() {  # number, face, text, graphic, parameter
    echo "$1,$2,$3,$2,$2,$2,$3,$3,$3,$3,$3,$3,$3,$3,$3,$3,$4,$5"
}

# One graphic: a 4000 x 3000 24-bit BMP of 36 MB.
one="$work/one"
mkdir -p "$one"
make_random_bmp "$one/pic.bmp" 4000 3000
printf 'P5\n12 8\n255\n' > "$one/face.pgm"
head -c 96 /dev/zero | tr '\0' '\377' >> "$one/face.pgm"
{ echo "0,0,0,,0,T"; record 0 face.pgm T pic.bmp 1; echo "face.pgm,T"; } > "$one/game.txt"

# The full capacity: 31 graphics of 16000 x 12000 (576 MB each, one sparse
# file under 31 names).
many="$work/many"
mkdir -p "$many"
make_sparse_bmp "$many/g0.bmp" 16000 12000
cp "$one/face.pgm" "$many/face.pgm"
{
    echo "0,0,0,g0.bmp,0,T"
    i=1
    while [ $i -le 30 ]; do
        ln "$many/g0.bmp" "$many/g$i.bmp"
        n=$i; [ $i -eq 30 ] && n=0
        record $n face.pgm T "g$i.bmp" $i
        i=$((i + 1))
    done
    echo "face.pgm,T"
} > "$many/game.txt"
all=""
i=0
while [ $i -le 30 ]; do all="$all $many/g$i.bmp"; i=$((i + 1)); done

echo "One graphic, a 4000 x 3000 24-bit BMP (36 MB), best of $RUNS:"
for exe in "$@"; do
    measure "'$exe' '$one/game.txt'" "gamepack $exe"
done
measure "cat '$one/pic.bmp'" "cat of the file"
if [ -x "$CONVERT" ]; then
    measure "'$CONVERT' '$one/pic.bmp' -colorspace gray -sample 144x '$work/one.pgm'" "ImageMagick convert"
fi

echo "31 graphics of 16000 x 12000 (576 MB each, sparse), best of $RUNS:"
for exe in "$@"; do
    measure "'$exe' '$many/game.txt'" "gamepack $exe"
done
measure "cat $all" "cat of the 31 files"
if [ -x "$CONVERT" ]; then
    # Its default resource policy may refuse a picture of this size (exit 1).
    measure "'$CONVERT' '$many/g0.bmp' -colorspace gray -sample 144x '$work/many.pgm'" \
        "ImageMagick convert, one of the 31"
fi
exit 0
