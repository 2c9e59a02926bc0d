#!/bin/sh
# What dithering costs and keeps: a photograph (ImageMagick's built-in rose,
# a real photo, enlarged to 288x189 so that the builder halves it to 144
# wide), a fractal plasma of a fixed seed and a linear ramp, each built as a
# graphic with --dither none, ordered and diffusion. For each: the bytes the
# graphic added to the image (and their share of its size at 2 bits per
# pixel), its chunks, how many of them it shares with chunks stored before
# (the same band again), and the mean brightness of what the device shows
# beside that of the gray picture. Reports only; it never fails.
#
#   bench/dither_bench.sh build/gamepack build/gameview [PICTURES]
#
# With PICTURES, a folder, the photograph's three builds are also drawn
# there by gameview at scale 2, as photo_none.png, photo_ordered.png and
# photo_diffusion.png.

gamepack=${1:-build/gamepack}
gameview=${2:-build/gameview}
pictures=$3
CONVERT=/usr/bin/convert  # the real ImageMagick, not a wrapper

if ! [ -x "$CONVERT" ] || ! [ -x "$gamepack" ] || ! [ -x "$gameview" ]; then
    echo "needs ImageMagick, gamepack and gameview: $CONVERT $gamepack $gameview"
    exit 0
fi

work=$(mktemp -d) || exit 0
trap 'rm -rf "$work"' EXIT INT TERM

"$CONVERT" rose: -resize 288x -depth 8 "$work/photo.ppm"
"$CONVERT" -seed 18 -size 288x180 plasma:fractal -depth 8 "$work/plasma.ppm"
"$CONVERT" -size 144x108 gradient:black-white -depth 8 "$work/ramp.pgm"
"$CONVERT" -size 12x8 xc:white "$work/face.pgm"

# The mean gray of a picture, by the luminance the builder converts with.
mean_gray() {
    "$CONVERT" "$1" -resize 144x -grayscale Rec601Luma -format '%[fx:mean*255]' info: 2>/dev/null
}

printf '%-8s %-10s %6s %6s %7s %5s %7s %6s %6s\n' picture dither bytes share chunks new shared shown gray
for picture in photo plasma ramp; do
    case $picture in ramp) file=ramp.pgm ;; *) file=$picture.ppm ;; esac
    printf '0,0,0,,0,A\n0,face.pgm,A,face.pgm,face.pgm,face.pgm,A,A,A,A,A,A,A,A,A,A,%s,0\nface.pgm,A\n' \
        "$file" > "$work/$picture.txt"
    gray=$(mean_gray "$work/$file")
    for dither in none ordered diffusion; do
        base="$work/$picture-$dither"
        if ! "$gamepack" -o "$base" --dither "$dither" "$work/$picture.txt" 2>/dev/null; then
            echo "$picture $dither: the build failed"
            continue
        fi
        "$gameview" --scale 1 "$base.ihx" "$base-view" > "$base.list" 2>/dev/null
        shown=$("$CONVERT" "$base-view/graphic_00.png" -format '%[fx:mean*255]' info: 2>/dev/null)
        # The graphic's line: item, address, bytes, "graphic 0", size,
        # parameter, "N chunks, N new, N shared".
        awk -F'\t' -v p="$picture" -v d="$dither" -v shown="$shown" -v gray="$gray" '
            $5 == "graphic 0" {
                split($6, size, "x"); raw = int(size[1] * size[2] / 4)
                split($8, c, /[ ,]+/)
                printf "%-8s %-10s %6d %5d%% %7d %5d %7d %6.1f %6.1f\n", p, d, $4, 100 * $4 / raw, c[1], c[3], c[5], shown, gray
            }' "$base.list"
        if [ "$picture" = photo ] && [ -n "$pictures" ]; then
            mkdir -p "$pictures" &&
                "$gameview" --scale 2 "$base.ihx" "$base-view2" > /dev/null 2>&1 &&
                cp "$base-view2/graphic_00.png" "$pictures/photo_$dither.png"
        fi
    done
done
exit 0
