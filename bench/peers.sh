#!/usr/bin/env bash
# Whole processes beside the peer that sets each one's floor, as a table:
# a 4000x3000 JPEG (baseline, then progressive) built as one graphic beside
# djpeg decoding it whole; a 4000x3000 RGB PNG beside zlib inflating its
# image data alone (idat_inflate, built with the benchmarks); five photos
# dithered by diffusion beside the same build undithered; and gameview
# drawing the shipped example, and an image 96% full, beside the build of
# it. Each pair runs interleaved, RUNS times after one untimed run, so that
# a busy machine slows both alike; each side gets its least and median wall
# time and its largest peak resident size, the ratio is of the medians.
# It reports figures and judges none.
#
# usage: bench/peers.sh BUILD_DIR [RUNS [ROW...]]
#
# BUILD_DIR holds gamepack, gameview and bench/idat_inflate (RUNS: 11).
# ROWs name the rows to run, of jpeg, progressive, png, dither, example and
# full; without any, all six run.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR [RUNS [ROW...]]}")
runs=${2:-11}
shift $(($# < 2 ? $# : 2))
all_rows="jpeg progressive png dither example full"
rows=${*:-$all_rows}
for row in $rows; do
    case " $all_rows " in
        *" $row "*) ;;
        *) echo "no row '$row': the rows are $all_rows" >&2; exit 2 ;;
    esac
done
# Whether any of the rows named is run.
wanted() {
    local row
    for row in "$@"; do
        case " $rows " in *" $row "*) return 0 ;; esac
    done
    return 1
}
here=$(cd "$(dirname "$0")/.." && pwd)
convert=/usr/bin/convert  # the real ImageMagick, not a wrapper
for tool in "$build/gamepack" "$build/gameview" "$build/bench/idat_inflate" "$convert" "$(command -v djpeg)"; do
    if ! [ -x "$tool" ]; then
        echo "needs $tool (gamepack and gameview built with GAMEPACK_BENCH, ImageMagick, djpeg)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

# A record naming graphic $1, with the least faces and texts a record needs.
record() { echo "$1,face.pgm,A,face.pgm,face.pgm,face.pgm,A,A,A,A,A,A,A,A,A,A,$2,0"; }
# A script of the graphics given, the first in the head, one record each.
script() {
    echo "0,0,0,$1,0,A"
    local n=1 g
    shift
    for g in "$@"; do
        [ "$g" = "${*: -1}" ] && n=0
        record "$n" "$g"
        n=$((n + 1))
    done
    echo "face.pgm,A"
}

"$convert" -size 12x8 xc:white face.pgm
if wanted jpeg progressive png; then
    "$convert" -size 4000x3000 -seed 1 plasma:fractal -depth 8 ppm:big.ppm
    "$convert" big.ppm -quality 90 -sampling-factor 2x2 big.jpg
    "$convert" big.ppm -quality 90 -sampling-factor 2x2 -interlace Plane big-progressive.jpg
    "$convert" big.ppm -define png:exclude-chunks=date,time PNG24:big.png
    rm big.ppm
fi
script big.jpg big.jpg > jpeg.txt
script big-progressive.jpg big-progressive.jpg > progressive.txt
script big.png big.png > png.txt

# Five photographs (ImageMagick's built-in pictures) at 144x255.
photos=()
for p in rose logo wizard granite netscape; do
    "$convert" "$p:" -resize '144x255!' -depth 8 "$p.ppm"
    photos+=("$p.ppm")
done
script "${photos[@]}" > photos.txt

# The shipped example, and an image 96% full: graphics of random display
# grays, which share no chunk.
mkdir example full
cp "$here"/examples/*.txt "$here"/examples/*.bmp "$here"/examples/*.pgm "$here"/examples/*.pbm \
    "$here"/examples/*.png example/
python3 - <<'EOF'
import random
r = random.Random(5)
for name, h in (("n0", 255), ("n1", 255), ("n2", 72), ("n3", 255)):
    with open("full/%s.pgm" % name, "wb") as f:
        f.write(b"P5\n144 %d\n255\n" % h)
        f.write(bytes(r.choice((0, 85, 170, 255)) for _ in range(144 * h)))
EOF
cp face.pgm full/
(cd full && script n0.pgm n1.pgm n2.pgm n3.pgm > full.txt)
"$build/gamepack" -q example/game.txt
"$build/gamepack" -q full/full.txt

python3 - "$runs" "$build" $rows <<'EOF'
import statistics, subprocess, sys, tempfile, time

runs, build, wanted = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
gamepack, gameview = build + "/gamepack", build + "/gameview"

def once(command, cwd):
    """Wall time of one run of command."""
    start = time.perf_counter()
    status = subprocess.call(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("failed (%d): %s" % (status, " ".join(command)))
    return elapsed

def peak(command, cwd):
    """Peak resident size (MiB) of one run, from /usr/bin/time, whose small
    process forks the command: a child forked from this interpreter would
    count the interpreter's own pages."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.call(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, cwd=cwd,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(report.read().split()[-1]) / 1024

def pair(ours, peer, cwd):
    a, b = [], []
    once(ours, cwd), once(peer, cwd)
    for _ in range(runs):
        a.append(once(ours, cwd))
        b.append(once(peer, cwd))
    return a, b

def figures(times, command, cwd):
    return min(times), statistics.median(times), peak(command, cwd)

rows = [
    ("jpeg", "4000x3000 baseline JPEG as one graphic", [gamepack, "-q", "jpeg.txt"],
     "`djpeg` full decode", ["djpeg", "-outfile", "/dev/null", "big.jpg"], ".", "<= 1.0x"),
    ("progressive", "the same, progressive", [gamepack, "-q", "progressive.txt"],
     "`djpeg`", ["djpeg", "-outfile", "/dev/null", "big-progressive.jpg"], ".", "<= 1.0x, memory <= djpeg's"),
    ("png", "4000x3000 RGB PNG as one graphic", [gamepack, "-q", "png.txt"],
     "zlib inflate of its IDATs", [build + "/bench/idat_inflate", "big.png"], ".", "<= 1.3x"),
    ("dither", "five 144x255 photos, `--dither diffusion`", [gamepack, "-q", "--dither", "diffusion", "photos.txt"],
     "the same with `none`", [gamepack, "-q", "--dither", "none", "photos.txt"], ".", "<= 1.10x"),
    ("example", "`gameview game.ihx DIR`, the shipped example", [gameview, "game.ihx", "view"],
     "the build", [gamepack, "-q", "game.txt"], "example", "<= 2x"),
    ("full", "the same, a 96% full image", [gameview, "full.ihx", "view"],
     "the build", [gamepack, "-q", "full.txt"], "full", "<= 2x"),
]
print("%d interleaved runs of each pair: least / median wall time; peak RSS of one run" % runs)
print()
print("| work | gamepack | peer | peer's | ratio | goal |")
print("|---|---|---|---|---|---|")
for name, label, ours, peer_label, peer, cwd, goal in rows:
    if name not in wanted:
        continue
    a, b = pair(ours, peer, cwd)
    (amin, amed, amem), (bmin, bmed, bmem) = figures(a, ours, cwd), figures(b, peer, cwd)
    print("| %s | %.4f / %.4f s, %.1f MiB | %s | %.4f / %.4f s, %.1f MiB | %.2fx | %s |" %
          (label, amin, amed, amem, peer_label, bmin, bmed, bmem, amed / bmed, goal))
EOF
