#!/bin/sh
# Writes the toolbox and diagram icons of every registered class: N.bmp
# (24x24), N16.bmp and N32.bmp, 16-colour bitmaps (N = class name in upper
# case). Each glyph is a small sketch with a two-letter label.
# Run from the package folder: sh make_icons.sh (writes into resources/)
set -e
cd "$(dirname "$0")/resources"
. ../../../../cmake/kv_icons.sh
icon TWYPAIR PR purple "0,0.25 0.4,0.25 0.6,0.5 1,0.5 0.6,0.5 0.4,0.75 0,0.75"
