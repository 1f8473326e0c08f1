#!/bin/sh
# Writes the toolbox and diagram icons of every registered class: N.bmp
# (24x24), N16.bmp and N32.bmp, 16-colour bitmaps (N = class name in upper
# case). Each glyph is a small sketch with a two-letter label.
# Run from the package folder: sh make_icons.sh (writes into resources/)
set -e
cd "$(dirname "$0")/resources"
. ../../../../cmake/kv_icons.sh
# Inputs: an arrow into a box; outputs: an arrow out of it; the label names the kind.
for kind in REAL:RE INTEGER:IN COMPLEX:CX RAW:RW REALVALUE:RV INTEGERVALUE:IV COMPLEXVALUE:CV COLORVALUE:CO \
    ALPHACOLORVALUE:AC DATETIMEVALUE:DT DATEVALUE:DA TIMEVALUE:TI STRINGVALUE:ST UNSIGNEDVALUE:UV \
    FLOATVALUE:FV INT64VALUE:I6 UINT64VALUE:U6; do
  name=${kind%%:*}; label=${kind##*:}
  icon TWYEXTERNAL${name}INPUT $label green "0,0.4 0.5,0.4 0.4,0.3 0.5,0.4 0.4,0.5 0.5,0.4 0.5,0.1 1,0.1 1,0.7 0.5,0.7 0.5,0.4"
  icon TWYEXTERNAL${name}OUTPUT $label red "0.5,0.1 0,0.1 0,0.7 0.5,0.7 0.5,0.4 1,0.4 0.9,0.3 1,0.4 0.9,0.5"
done
