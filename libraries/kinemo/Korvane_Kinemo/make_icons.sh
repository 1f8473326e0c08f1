#!/bin/sh
# Writes the toolbox and diagram icons of every registered class (N.bmp,
# N16.bmp, N32.bmp; N = class name in upper case): a small motion sketch with
# a two-letter label each. Run from anywhere: sh make_icons.sh
set -e
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../../cmake/kv_icons.sh"
cd "$here/resources"
icon TNRTIMELINE TL purple "0,0.8 0.3,0.8 0.3,0.3 0.6,0.3 0.8,0.1 1,0.1"
icon TNRMASS MS teal "0,0.9 0.15,0.2 0.3,0.7 0.45,0.35 0.6,0.55 0.8,0.45 1,0.5"
icon TNRDRAG DR navy "0,0.9 0.1,0.5 0.2,0.3 0.4,0.18 0.7,0.12 1,0.1"
