#!/usr/bin/env bash
# A 4000x3000 JPEG photograph-sized picture loaded, converted to gray and
# scaled to 144 wide, as whole processes: gamepack building one graphic from
# it (sequential, and the same picture progressive), beside ImageMagick doing
# the same (-sample, the nearest pixel the builder uses, and -resize) and
# djpeg decoding it whole. Prints the median wall time and the largest peak
# resident size of RUNS runs of each; it reports figures and judges none.
#
# usage: bench/jpeg_vs_imagemagick.sh BUILD_DIR [RUNS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-5}
gamepack=$(realpath "$build/gamepack")
examples=$(realpath "$(dirname "$0")/../examples")
. "$(dirname "$0")/measure.sh"
convert=/usr/bin/convert  # the real ImageMagick, not a wrapper

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$convert" -size 4000x3000 -seed 1 plasma:fractal -quality 90 -sampling-factor 2x2 big.jpg
"$convert" big.jpg -interlace Plane big-progressive.jpg
cp "$examples/owl.pgm" .
# One graphic, in the final record; the faces and texts are the least a
# script needs.
for f in big big-progressive; do
    printf '1,0,3,,0,A\n0,owl.pgm,B,owl.pgm,owl.pgm,owl.pgm,,,,,,,,,,,%s.jpg,1\nowl.pgm,C\n' "$f" > "one-$f.txt"
done


printf '%s, %s runs each (median time, largest peak RSS)\n' "$(du -h big.jpg | cut -f1) JPEG 4000x3000" "$runs"
measure "gamepack, one JPEG graphic" "$gamepack" one-big.txt
measure "gamepack, the same picture progressive" "$gamepack" one-big-progressive.txt
measure "convert -colorspace gray -sample 144x" "$convert" big.jpg -colorspace gray -sample 144x out.pgm
measure "convert -colorspace gray -resize 144x" "$convert" big.jpg -colorspace gray -resize 144x out.pgm
measure "djpeg -grayscale, the whole picture" djpeg -grayscale -outfile out.pgm big.jpg
measure "djpeg, the whole picture in colour" djpeg -outfile out.ppm big.jpg
