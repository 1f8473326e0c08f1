#!/bin/sh
# Draws the undo icons (ImageMagick), 16 x 16 each, in the order of the undo
# image list: arrange (three boxes in a row), multi-select (two overlapping
# selected boxes), dispatcher (a hub with three spokes), connect (two pins
# joined by a wire), disconnect (the wire cut), resize (a box with a corner
# arrow). Run from this folder.
set -e
convert -size 16x16 xc:none -fill '#4080D0' -stroke '#204070' \
  -draw 'rectangle 0,5 4,10' -draw 'rectangle 6,5 10,10' -draw 'rectangle 12,5 15,10' \
  -stroke none -fill '#204070' -draw 'rectangle 0,13 15,14' PNG32:UNDO_ARRANGE.png
convert -size 16x16 xc:none -fill '#C0D8F0' -stroke '#2060C0' \
  -draw 'rectangle 1,1 9,9' -fill '#90B8E8' -draw 'rectangle 6,6 14,14' PNG32:UNDO_MULTI_SELECT.png
convert -size 16x16 xc:none -stroke '#806000' -strokewidth 2 \
  -draw 'line 8,8 2,2' -draw 'line 8,8 14,2' -draw 'line 8,8 8,15' \
  -stroke '#806000' -strokewidth 1 -fill '#F0C040' -draw 'circle 8,8 8,4' PNG32:UNDO_DISPATCHER.png
convert -size 16x16 xc:none -stroke '#208020' -strokewidth 2 -fill none \
  -draw 'bezier 3,8 8,2 8,14 13,8' -stroke none -fill '#208020' \
  -draw 'rectangle 0,6 3,10' -draw 'rectangle 12,6 15,10' PNG32:UNDO_CONNECT.png
convert -size 16x16 xc:none -stroke '#C02020' -strokewidth 2 -fill none \
  -draw 'line 3,8 6,8' -draw 'line 10,8 13,8' -draw 'line 6,4 10,12' -stroke none -fill '#C02020' \
  -draw 'rectangle 0,6 3,10' -draw 'rectangle 12,6 15,10' PNG32:UNDO_DISCONNECT.png
convert -size 16x16 xc:none -fill '#E0E0E0' -stroke '#505050' -draw 'rectangle 1,1 10,10' \
  -stroke '#2060C0' -strokewidth 2 -draw 'line 8,8 14,14' -stroke none -fill '#2060C0' \
  -draw 'polygon 15,15 15,10 10,15' PNG32:UNDO_RESIZE.png
