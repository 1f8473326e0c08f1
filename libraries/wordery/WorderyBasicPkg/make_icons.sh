#!/bin/sh
# Writes the toolbox and diagram icons of every registered class: N.bmp
# (24x24), N16.bmp and N32.bmp, 16-colour bitmaps (N = class name in upper
# case). Each glyph is a small text sketch with a two-letter label.
# Run from the package folder: sh make_icons.sh (writes into resources/)
set -e
cd "$(dirname "$0")/resources"
icon() { # name label colour path(0..1 coordinates as "x,y x,y ...")
  for size in 24 16 32; do
    case $size in 24) out="$1.bmp";; *) out="$1$size.bmp";; esac
    pts=$(echo "$4" | awk -v s=$size '{for(i=1;i<=NF;i++){split($i,p,",");printf "%d,%d ", p[1]*(s-1), p[2]*(s-1)}}')
    pt=$((size * 3 / 8))
    convert -size ${size}x${size} xc:white -stroke "$3" -strokewidth 1 -fill none \
      -draw "polyline $pts" -stroke none -fill black -font DejaVu-Sans-Bold -pointsize $pt \
      -gravity SouthEast -annotate +0+0 "$2" -colors 16 -type Palette -depth 4 BMP3:"$out"
  done
}
icon TPXGENERICTEXTFILTER TX maroon "0.1,0.2 0.9,0.2 0.5,0.2 0.5,0.9"
