#!/bin/sh
# Writes the toolbox and diagram icons of every registered class: N.bmp
# (24x24), N16.bmp and N32.bmp, 16-colour bitmaps (N = class name in upper
# case). Each glyph is a small wave or filter sketch with a two-letter label.
# Run from the package folder: sh make_icons.sh (writes into resources/)
set -e
cd "$(dirname "$0")/resources"
. ../../icon.sh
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
