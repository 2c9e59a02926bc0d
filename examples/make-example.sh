#!/usr/bin/env bash
# Remakes the shipped example's pictures and its Shift-JIS script with
# ImageMagick and iconv. The committed files are its output; run it from
# anywhere after changing what it draws or says.
set -euo pipefail
cd "$(dirname "$0")"

# The four gray levels the device shows, as the builder reads them.
black='gray(0)' dark='gray(100)' light='gray(200)' white='gray(255)'

# Faces: a 24-bit BMP and a raw PGM, drawn in all four levels, and a PNG.
convert -size 48x32 xc:"$white" \
    -fill "$light" -draw 'circle 24,16 24,2' \
    -fill "$dark" -draw 'circle 18,12 18,14' -draw 'circle 30,12 30,14' \
    -fill "$black" -draw 'rectangle 16,22 32,23' \
    -type TrueColor BMP3:hero.bmp
convert -size 24x24 xc:"$dark" \
    -fill "$light" -draw 'rectangle 4,4 19,19' \
    -fill "$black" -draw 'rectangle 8,8 15,15' \
    -fill "$white" -draw 'point 11,11' \
    -depth 8 pgm:owl.pgm
# A sprite as editors save it: a PNG with an alpha channel, its corners fully
# transparent and a half-transparent shadow, which the builder puts over
# white (the shadow turns dark gray). No time stamps, so that remaking it
# changes nothing.
convert -size 24x24 xc:none +antialias \
    -fill 'rgba(0,0,0,0.5)' -draw 'ellipse 12,21 9,2 0,360' \
    -fill "$light" -stroke "$black" -draw 'ellipse 12,13 9,8 0,360' \
    -stroke none -fill "$black" -draw 'rectangle 8,10 9,12' -draw 'rectangle 15,10 16,12' \
    -fill "$dark" -draw 'rectangle 9,16 15,16' \
    -define png:exclude-chunks=date,time PNG32:slime.png

# Graphics: a palette BMP twice the device's width (scaled down to 144), a
# 24-bit colour BMP, and a PBM of repeating stripes whose bands share chunks.
convert -size 288x96 gradient:"$white"-"$black" \
    -fill "$white" -draw 'rectangle 0,0 287,15' -draw 'rectangle 0,80 287,95' \
    +dither -colors 4 -type Palette BMP3:title.bmp
convert -size 144x64 xc:'#80c0ff' \
    -fill '#208020' -draw 'rectangle 0,40 143,63' \
    -fill '#ffffc0' -draw 'circle 110,16 110,6' \
    -fill '#402000' -draw 'rectangle 20,24 44,40' \
    -type TrueColor BMP3:field.bmp
convert -size 144x48 pattern:horizontal2 -negate -monochrome pbm:stripes.pbm

# The script, written here in UTF-8 and stored in Shift-JIS.
iconv -f UTF-8 -t SHIFT_JIS > game.txt <<'SCRIPT'
; gamepack example: a short adventure in three scenes.
; The head: three numbers, the title graphic and its parameter, the title text.
1,0,3,title.bmp,3,ゲームパック！

; Records: number, face0, text0, face1 to face3, text1 to text10, graphic and its parameter.
1,hero.bmp,こんにちは、旅人さん。,owl.pgm,owl.pgm,hero.bmp,森へ行こう!,ﾎｳｷﾞｮｸ(北)は危険です,,,,,,,,,field.bmp,1
2,owl.pgm,ﾌｸﾛｳ「ホー、ホー？」,hero.bmp,slime.png,owl.pgm,「Ｓｃｏｒｅ：１００」,Level 2 - HP 30/30,~$&#%,,,,,,,,stripes.pbm,4
0,hero.bmp,おしまい。またね！,owl.pgm,owl.pgm,hero.bmp,,,,,,,,,,,title.bmp,3

; The end: a face and a text.
owl.pgm,ＥＮＤ
SCRIPT
