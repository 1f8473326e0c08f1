# The icon writer the packages' make_icons.sh scripts share (sourced, run in
# the package's resources/ folder): icon NAME LABEL COLOUR PATH writes
# NAME.bmp (24x24), NAME16.bmp and NAME32.bmp, 16-colour bitmaps of a
# polyline (PATH: "x,y x,y ..." in 0..1 coordinates) with a two-letter label.
icon() {
  for size in 24 16 32; do
    case $size in 24) out="$1.bmp";; *) out="$1$size.bmp";; esac
    pts=$(echo "$4" | awk -v s=$size '{for(i=1;i<=NF;i++){split($i,p,",");printf "%d,%d ", p[1]*(s-1), p[2]*(s-1)}}')
    pt=$((size * 3 / 8))
    convert -size ${size}x${size} xc:white -stroke "$3" -strokewidth 1 -fill none \
      -draw "polyline $pts" -stroke none -fill black -font DejaVu-Sans-Bold -pointsize $pt \
      -gravity SouthEast -annotate +0+0 "$2" -colors 16 -type Palette -depth 4 BMP3:"$out"
  done
}
