#!/usr/bin/env bash
# A 4000x3000 RGB PNG loaded, converted to gray and scaled to 144 wide, as
# whole processes: gamepack building one graphic from it, beside ImageMagick
# doing the same (-resize, its usual filter, and -sample, the nearest pixel
# that the builder uses). The same picture as a 24-bit BMP shows what the PNG
# decoding itself costs. Prints the median wall time and the largest peak
# resident size of RUNS runs of each; it reports figures and judges none.
#
# usage: bench/png_vs_imagemagick.sh BUILD_DIR [RUNS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-5}
gamepack=$(realpath "$build/gamepack")
examples=$(realpath "$(dirname "$0")/../examples")
. "$(dirname "$0")/measure.sh"
convert=/usr/bin/convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$convert" -size 4000x3000 -seed 1 plasma:fractal -depth 8 -define png:exclude-chunks=date,time PNG24:big.png
"$convert" big.png -type truecolor BMP3:big.bmp
cp "$examples/owl.pgm" .
# One graphic, in the final record; the faces and texts are the least a
# script needs.
for f in png bmp; do
    printf '1,0,3,,0,A\n0,owl.pgm,B,owl.pgm,owl.pgm,owl.pgm,,,,,,,,,,,big.%s,1\nowl.pgm,C\n' "$f" > "one-$f.txt"
done


printf '%s, %s runs each (median time, largest peak RSS)\n' "$(du -h big.png | cut -f1) PNG" "$runs"
measure "gamepack, one PNG graphic" "$gamepack" one-png.txt
measure "gamepack, the same picture as BMP" "$gamepack" one-bmp.txt
measure "convert -colorspace gray -resize 144x" "$convert" big.png -colorspace gray -resize 144x out.pgm
measure "convert -colorspace gray -sample 144x" "$convert" big.png -colorspace gray -sample 144x out.pgm
