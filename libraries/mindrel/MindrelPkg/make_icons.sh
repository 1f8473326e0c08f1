#!/bin/sh
# Writes the toolbox and diagram icons of every registered class: N.bmp
# (24x24), N16.bmp and N32.bmp, 16-colour bitmaps (N = class name in upper
# case). Each glyph is a small sketch with a two-letter label.
# Run from the package folder: sh make_icons.sh (writes into resources/)
set -e
cd "$(dirname "$0")/resources"
. ../../../../cmake/kv_icons.sh
icon TKRTRAININGDATA TD darkgreen "0.1,0.2 0.9,0.2 0.9,0.4 0.1,0.4 0.1,0.6 0.9,0.6"
icon TKRNAIVEBAYES NB blue "0,0.9 0.2,0.8 0.35,0.3 0.5,0.1 0.65,0.3 0.8,0.8 1,0.9"
icon TKRKNEARESTNEIGHBOR KN darkred "0.5,0.4 0.2,0.1 0.5,0.4 0.85,0.15 0.5,0.4 0.15,0.7 0.5,0.4 0.8,0.75"
icon TKRRADIALBASISFUNCTIONNETWORK RB purple "0.5,0.05 0.9,0.4 0.5,0.75 0.1,0.4 0.5,0.05"
icon TKRNEURALNETWORK NN navy "0.1,0.2 0.5,0.5 0.1,0.8 0.1,0.2 0.5,0.5 0.9,0.5"
icon TKRNEURALNETWORKBACKPROPTRAIN BP darkorange "0.9,0.3 0.1,0.3 0.3,0.1 0.1,0.3 0.3,0.5"
icon TKRNEURALNETWORKRPROPTRAIN RP teal "0.1,0.6 0.3,0.2 0.5,0.5 0.7,0.3 0.9,0.4"
icon TKRSELFORGANIZINGMAP SM olive "0.1,0.1 0.9,0.1 0.9,0.5 0.1,0.5 0.1,0.1 0.5,0.1 0.5,0.5"
icon TKRNEURON NE black "0,0.2 0.4,0.45 0,0.7 0.4,0.45 1,0.45"
