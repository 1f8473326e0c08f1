#!/bin/sh
# Writes the toolbox and diagram icons of every registered class: N.bmp
# (24x24), N16.bmp and N32.bmp, 16-colour bitmaps (N = class name in upper
# case). Each glyph is a small wave or filter sketch with a two-letter label.
# Run from the package folder: sh make_icons.sh (writes into resources/)
set -e
cd "$(dirname "$0")/resources"
. ../../../../cmake/kv_icons.sh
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
icon TWYFOURIER FT purple "0,0.9 0.2,0.9 0.25,0.1 0.3,0.9 0.6,0.9 0.65,0.5 0.7,0.9 1,0.9"
icon TWYINVERSEFOURIER IF purple "0,0.5 0.12,0.2 0.25,0.1 0.38,0.2 0.5,0.5 0.62,0.8 0.75,0.9 0.88,0.8 1,0.5"
icon TWYINVERSECOMPLEXFOURIER IC purple "0,0.5 0.1,0.2 0.25,0.5 0.4,0.8 0.55,0.5 0.7,0.2 0.85,0.5 1,0.8"
icon TWYDFT DF purple "0,0.9 0.3,0.9 0.3,0.2 0.35,0.9 0.7,0.9 0.7,0.6 0.75,0.9 1,0.9"
icon TWYINVERSEDFT ID purple "0,0.6 0.2,0.3 0.4,0.6 0.6,0.3 0.8,0.6 1,0.3"
icon TWYINVERSECOMPLEXDFT CD purple "0,0.3 0.2,0.6 0.4,0.3 0.6,0.6 0.8,0.3 1,0.6"
icon TWYDCT DC navy "0,0.9 0.1,0.1 0.2,0.9 0.4,0.6 0.6,0.9 0.8,0.8 1,0.9"
icon TWYINVERSEDCT IC navy "0,0.2 0.3,0.5 0.6,0.3 1,0.6"
icon TWYHAAR HA teal "0,0.3 0.25,0.3 0.25,0.7 0.5,0.7 0.5,0.3 0.75,0.3 0.75,0.7 1,0.7"
icon TWYINVERSEHAAR IH teal "0,0.7 0.25,0.7 0.25,0.3 0.5,0.3 0.5,0.7 0.75,0.7 0.75,0.3 1,0.3"
icon TWYGOERTZONE GZ maroon "0,0.9 0.45,0.9 0.5,0.1 0.55,0.9 1,0.9"
icon TWYPOWERSPECTRUM PS maroon "0,0.9 0.1,0.2 0.2,0.7 0.4,0.8 0.6,0.85 1,0.9"
icon TWYHILBERT HT maroon "0,0.5 0.12,0.8 0.25,0.9 0.38,0.8 0.5,0.5 0.62,0.2 0.75,0.1 0.88,0.2 1,0.5"
icon TWYNOISESTATS NS olive "0,0.8 0.1,0.7 0.2,0.85 0.3,0.1 0.4,0.75 0.5,0.8 0.6,0.7 0.7,0.85 0.8,0.75 1,0.8"
icon TWYLOGGER LG green "0.2,0.1 0.8,0.1 0.8,0.9 0.2,0.9 0.2,0.1"
icon TWYPLAYER PL green "0.2,0.1 0.8,0.5 0.2,0.9 0.2,0.1"
