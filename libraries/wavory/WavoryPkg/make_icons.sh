#!/bin/sh
# Writes the toolbox and diagram icons of every registered class: N.bmp
# (24x24), N16.bmp and N32.bmp, 16-colour bitmaps (N = class name in upper
# case). Each glyph is a small wave or filter sketch with a two-letter label.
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
icon TWYSIGNALGEN SG blue "0,0.5 0.12,0.2 0.25,0.1 0.38,0.2 0.5,0.5 0.62,0.8 0.75,0.9 0.88,0.8 1,0.5"
icon TWYRANDOMGEN RN green "0,0.5 0.1,0.2 0.2,0.7 0.3,0.3 0.4,0.9 0.5,0.1 0.6,0.6 0.7,0.4 0.8,0.8 0.9,0.2 1,0.5"
icon TWYGAUSSGEN GS purple "0,0.9 0.2,0.85 0.35,0.6 0.5,0.1 0.65,0.6 0.8,0.85 1,0.9"
icon TWYLOWPASS LP red "0,0.2 0.5,0.2 0.7,0.8 1,0.8"
icon TWYHIGHPASS HP red "0,0.8 0.3,0.8 0.5,0.2 1,0.2"
icon TWYBANDPASS BP red "0,0.8 0.25,0.8 0.4,0.2 0.6,0.2 0.75,0.8 1,0.8"
icon TWYBANDSTOP BS red "0,0.2 0.25,0.2 0.4,0.8 0.6,0.8 0.75,0.2 1,0.2"
icon TWYFIR FI navy "0.1,0.8 0.1,0.6 0.3,0.6 0.3,0.3 0.5,0.3 0.5,0.1 0.7,0.1 0.7,0.4 0.9,0.4 0.9,0.8"
icon TWYIIR II navy "0,0.8 0.1,0.1 0.3,0.6 0.5,0.35 0.7,0.5 1,0.45"
icon TWYBIQUADIIR BQ navy "0,0.8 0.2,0.2 0.4,0.8 0.6,0.2 0.8,0.8 1,0.2"
icon TWYCOMBFILTER CF maroon "0,0.8 0.2,0.1 0.25,0.8 0.45,0.1 0.5,0.8 0.7,0.1 0.75,0.8 0.95,0.1 1,0.8"
icon TWYMEDIAN MD olive "0,0.5 0.2,0.5 0.3,0.1 0.35,0.5 0.7,0.5 0.75,0.9 0.8,0.5 1,0.5"
icon TWYREMOVEDC DC teal "0,0.2 0.3,0.2 0.3,0.8 0.5,0.5 1,0.5"
icon TWYAPPLYWINDOW AW orange "0,0.9 0.25,0.3 0.5,0.1 0.75,0.3 1,0.9"
icon TWYMINMAX MM darkgreen "0,0.9 0.2,0.1 0.4,0.6 0.6,0.3 0.8,0.9 1,0.1"
icon TWYMEAN AV darkgreen "0,0.2 0.2,0.8 0.4,0.3 0.6,0.7 0.8,0.4 1,0.5"
icon TWYRMSMETER RM darkgreen "0,0.5 0.25,0.1 0.5,0.5 0.75,0.9 1,0.5"
icon TWYADD "+" black "0.5,0.1 0.5,0.9 0.5,0.5 0.1,0.5 0.9,0.5"
icon TWYSUBTRACT "-" black "0.1,0.5 0.9,0.5"
icon TWYMULTIPLY "x" black "0.1,0.1 0.9,0.9 0.5,0.5 0.9,0.1 0.1,0.9"
icon TWYDIVIDE "/" black "0.9,0.1 0.1,0.9"
icon TWYADDCOMPLEX "j+" purple "0.5,0.1 0.5,0.9 0.5,0.5 0.1,0.5 0.9,0.5"
icon TWYSUBTRACTCOMPLEX "j-" purple "0.1,0.5 0.9,0.5"
icon TWYMULTIPLYCOMPLEX "jx" purple "0.1,0.1 0.9,0.9 0.5,0.5 0.9,0.1 0.1,0.9"
icon TWYDIVIDECOMPLEX "j/" purple "0.9,0.1 0.1,0.9"
icon TWYAPPLYREALCONST RC blue "0,0.7 1,0.7 1,0.3 0,0.3"
icon TWYAPPLYINTCONST IC blue "0,0.7 0.3,0.7 0.3,0.3 0.7,0.3 0.7,0.7 1,0.7"
icon TWYAPPLYCOMPLEXCONST CC purple "0,0.3 1,0.3 1,0.7 0,0.7"
icon TWYREALTOINT RI teal "0,0.9 0.2,0.9 0.2,0.7 0.4,0.7 0.4,0.5 0.6,0.5 0.6,0.3 0.8,0.3 0.8,0.1 1,0.1"
icon TWYINTTOREAL IR teal "0,0.9 1,0.1"
icon TWYREALTOCOMPLEX RJ teal "0,0.5 0.5,0.5 1,0.1 0.5,0.5 1,0.9"
icon TWYCOMPLEXTOREAL JR teal "0,0.1 0.5,0.5 0,0.9 0.5,0.5 1,0.5"
icon TWYCARTTOPOLAR CP teal "0.1,0.9 0.9,0.9 0.1,0.9 0.8,0.2"
icon TWYPOLARTOCART PC teal "0.1,0.9 0.8,0.2 0.8,0.9 0.1,0.9"
icon TWYTOSQUARE SQ red "0,0.8 0.3,0.8 0.3,0.2 0.6,0.2 0.6,0.8 1,0.8"
icon TWYCONJUGATE CJ purple "0.1,0.2 0.5,0.5 0.1,0.8"
icon TWYREALTODB DB red "0,0.9 0.2,0.4 0.5,0.25 1,0.15"
icon TWYABS AB black "0.1,0.1 0.5,0.9 0.9,0.1"
icon TWYDELAYLINE DL maroon "0,0.8 0.4,0.8 0.4,0.2 0.7,0.2 0.7,0.8 1,0.8"
icon TWYREPACK RP maroon "0.1,0.2 0.4,0.2 0.4,0.8 0.1,0.8 0.1,0.2 0.6,0.2 0.9,0.2 0.9,0.8 0.6,0.8 0.6,0.2"
icon TWYSWITCH SW olive "0,0.6 0.4,0.6 0.8,0.3 0.8,0.6 1,0.6"
icon TWYSNAPSHOT SN olive "0.1,0.3 0.9,0.3 0.9,0.9 0.1,0.9 0.1,0.3 0.3,0.1 0.6,0.1 0.7,0.3"
icon TWYSNIPPETTRIGGER ST navy "0,0.8 0.4,0.8 0.5,0.2 0.6,0.8 1,0.8"
icon TWYPATTERNDETECTOR PD navy "0,0.5 0.2,0.2 0.4,0.8 0.6,0.2 0.8,0.8 1,0.5"
