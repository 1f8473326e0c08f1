#!/usr/bin/env python3
"""Writes the preview pictures of the GDI+ value editors into resources/:
16-colour bitmaps (4 bits per pixel, the standard 16-colour palette), drawn
from the character maps below. Run from anywhere: python3 make_previews.py"""
import os
import struct

# The standard 16-colour palette, as (R, G, B).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
# Map characters: black, red, grey, white.
INDEX = {'K': 0, 'R': 9, 'G': 8, '.': 15}

PICTURES = {
    # A black-outlined arrow with a red inside, pointing to the upper left.
    'WYGDIPLUSEDITORTILE': [
        'KKKKK..',
        'KRRK...',
        'KRRK...',
        'KKKRK..',
        'K..KRK.',
        '....KRK',
        '.....KK',
    ],
    # A red ring with black and grey edge pixels.
    'WYGDIPLUSEDITORTEXTURE': [
        '..GKKG..',
        '.KRRRRK.',
        'GRR..RRG',
        'KR....RK',
        'KR....RK',
        'GRR..RRG',
        '.KRRRRK.',
        '..GKKG..',
    ],
    # A small figure at the left, a short black dashed line to its right.
    'WYGDIPLUSCUSTOMDASH': [
        '..............................',
        '..RR..........................',
        '.RKKR.........................',
        '..RR..........................',
        '.RRRR.........................',
        'R.RR.R..KKK..KKK..KKK..KKK....',
        '..RR..........................',
        '.R..R.........................',
        'R....R........................',
        '..............................',
    ],
    'WYGDIPLUSPENCENTER': ['R' * 30] * 2 + ['K' * 30] * 2 + ['R' * 30] * 2,
    'WYGDIPLUSPENIN': ['K' * 30] * 2 + ['R' * 30] * 4,
}


def bmp4(rows):
    height, width = len(rows), len(rows[0])
    assert all(len(r) == width for r in rows)
    stride = ((width * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray(stride)
        for x, ch in enumerate(row):
            line[x // 2] |= INDEX[ch] << (0 if x % 2 else 4)
        pixels += line
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    return header + info + palette + bytes(pixels)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'resources')
    os.makedirs(folder, exist_ok=True)
    for name, rows in PICTURES.items():
        with open(os.path.join(folder, name + '.bmp'), 'wb') as f:
            f.write(bmp4(rows))


if __name__ == '__main__':
    main()
