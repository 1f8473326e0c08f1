#!/bin/sh
# Draws the diagram's button pictures (ImageMagick): the settings button of a
# component box caption (16 x 16), its drop-down button (10 x 10) and the
# pin-list auto-size button (16 x 16). Run from this folder.
set -e
convert -size 16x16 xc:none -fill '#505050' -draw 'circle 8,8 8,1' \
  -fill '#505050' -draw 'rectangle 7,0 9,15' -draw 'rectangle 0,7 15,9' \
  -fill none -stroke '#505050' -strokewidth 2 -draw 'line 2,2 13,13' -draw 'line 13,2 2,13' \
  -stroke none -fill '#E0E0E0' -draw 'circle 8,8 8,5' PNG32:SETTINGS_BUTTON.png
convert -size 10x10 xc:none -fill '#303030' -draw 'polygon 1,3 8,3 4.5,7' PNG32:DROP_DOWN_BUTTON.png
convert -size 16x16 xc:none -fill '#2060C0' -draw 'polygon 8,1 13,6 3,6' -draw 'polygon 8,14 13,9 3,9' \
  -fill '#2060C0' -draw 'rectangle 7,5 8,10' PNG32:AUTOSIZE_PINLIST_BUTTON.png
