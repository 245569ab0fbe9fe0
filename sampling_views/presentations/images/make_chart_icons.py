#!/usr/bin/env python3
"""Writes the bar chart's 16 x 16 icons (32-bit colour with an AND mask):
chart_1027.ico the selected-row mark (a small right-pointing triangle),
chart_1055.ico the header's descending-sort arrow and chart_1056.ico a blank
image (the ascending arrow is the table views' header_1054.ico). Run from
this folder; the files are committed."""
import struct

SIZE = 16


def triangle(kind):
    """Pixel set of a filled triangle: 'right', 'up' or 'down'."""
    pts = set()
    if kind == 'right':  # rows 4..11, growing to the right from column 5
        for y in range(4, 12):
            half = 4 - abs(y - 7.5) + 0.5
            for x in range(5, 5 + int(half * 1.6) + 1):
                pts.add((x, y))
    elif kind in ('up', 'down'):
        for i in range(5):  # rows of width 9, 7, 5, 3, 1
            y = 10 - i if kind == 'up' else 5 + i
            for x in range(4 + i, 13 - i):
                pts.add((x, y))
    return pts


def ico(pixels, colour):
    """An ICO file of one 16 x 16 image: `pixels` opaque in `colour` (r, g, b)."""
    xor = bytearray()
    andmask = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up rows
        bits = 0
        for x in range(SIZE):
            on = (x, y) in pixels
            r, g, b = colour
            xor += bytes((b, g, r, 255)) if on else bytes((0, 0, 0, 0))
            if not on:
                bits |= 1 << (15 - x)
        andmask += struct.pack('>H', bits) + b'\0\0'  # rows padded to 4 bytes
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(andmask), 0, 0, 0, 0)
    image = header + bytes(xor) + bytes(andmask)
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
    return directory + image


if __name__ == '__main__':
    files = {
        'chart_1027.ico': (triangle('right'), (0, 0, 128)),
        'chart_1055.ico': (triangle('down'), (64, 64, 64)),
        'chart_1056.ico': (set(), (0, 0, 0)),
    }
    for name, (pixels, colour) in files.items():
        with open(name, 'wb') as f:
            f.write(ico(pixels, colour))
