#!/bin/sh
# Writes the toolbox and diagram icons of every registered class: N.bmp
# (24x24), N16.bmp and N32.bmp, 16-colour bitmaps (N = class name in upper
# case). Each glyph is a small sketch with a two-letter label.
# Run from the package folder: sh make_icons.sh (writes into resources/)
set -e
cd "$(dirname "$0")/resources"
. ../../../../cmake/kv_icons.sh
icon TWYGENERICREAL GR navy "0,0.5 0.2,0.5 0.3,0.2 0.5,0.8 0.7,0.2 0.8,0.5 1,0.5"
icon TWYGENERICFILTER GF teal "0.1,0.3 0.9,0.3 0.9,0.7 0.1,0.7 0.1,0.3"
icon TWYGENERICREALMATRIX GM maroon "0.1,0.1 0.1,0.9 0.5,0.1 0.5,0.9 0.9,0.1 0.9,0.9"
icon TWYGENERICGEN GG green "0,0.8 0.2,0.2 0.4,0.8 0.6,0.2 0.8,0.8 1,0.2"
icon TWYGENERICREALGEN RG blue "0,0.5 0.12,0.2 0.25,0.1 0.38,0.2 0.5,0.5 0.62,0.8 0.75,0.9 0.88,0.8 1,0.5"
