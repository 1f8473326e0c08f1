#!/bin/sh
# Writes the toolbox and diagram icons of every registered class (N.bmp,
# N16.bmp, N32.bmp; N = class name in upper case): a small text sketch with a
# two-letter label. Run from anywhere: sh make_icons.sh
set -e
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../../cmake/kv_icons.sh"
cd "$here/resources"
icon TPXGENERICTEXTFILTER TX maroon "0.1,0.2 0.9,0.2 0.5,0.2 0.5,0.9"
