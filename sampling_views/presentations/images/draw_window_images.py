#!/usr/bin/env python3
"""Draws the theme windows' pictures as 16-colour bitmaps and icons.

Run from this folder; it rewrites toolbar_138.bmp (fifteen 20 x 19 tool-bar
pictures on light grey), options_1049.bmp (five 16 x 15 option-tree states on
white), tree_1072.bmp to tree_1075.bmp (selection-tree pictures on white) and
legend_1085.ico to legend_1087.ico (the legend's sort pictures)."""
import struct

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
           (0, 255, 255), (255, 255, 255)]
K, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(16)
CHARS = {'k': K, 'm': MAROON, 'G': GREEN, 'o': OLIVE, 'n': NAVY, 'p': PURPLE, 't': TEAL, 's': SILVER, 'g': GREY,
         'r': RED, 'l': LIME, 'y': YELLOW, 'b': BLUE, 'f': FUCHSIA, 'c': AQUA, 'w': WHITE}


class Canvas:
    def __init__(self, width, height, background):
        self.w, self.h = width, height
        self.px = [[background] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def art(self, x, y, rows):
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch in CHARS:
                    self.set(x + i, y + j, CHARS[ch])

    def window(self, x0, y0, x1, y1, title=NAVY):
        self.fill(x0, y0, x1, y1, WHITE)
        self.frame(x0, y0, x1, y1, K)
        self.fill(x0 + 1, y0 + 1, x1 - 1, y0 + 2, title)

    def sheet(self, x0, y0, x1, y1, edge=K):
        self.fill(x0, y0, x1, y1, WHITE)
        self.frame(x0, y0, x1, y1, edge)

    def disc(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r, c):
        for y in range(cy - r - 1, cy + r + 2):
            for x in range(cx - r - 1, cx + r + 2):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if r * r - r <= d <= r * r + r:
                    self.set(x, y, c)

    def paste(self, other, x, y):
        for j in range(other.h):
            for i in range(other.w):
                self.set(x + i, y + j, other.px[j][i])


def write_bmp(path, canvas):
    stride = ((canvas.w * 4 + 31) // 32) * 4
    rows = []
    for y in reversed(range(canvas.h)):
        line = bytearray(stride)
        for x in range(canvas.w):
            v = canvas.px[y][x]
            line[x // 2] |= v << (4 if x % 2 == 0 else 0)
        rows.append(bytes(line))
    pixels = b''.join(rows)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.w, canvas.h, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    offset = 14 + len(info) + len(palette)
    head = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(head + info + palette + pixels)


def write_ico(path, canvas, transparent):
    stride = ((canvas.w * 4 + 31) // 32) * 4
    mstride = ((canvas.w + 31) // 32) * 4
    xor, mask = [], []
    for y in reversed(range(canvas.h)):
        line = bytearray(stride)
        mline = bytearray(mstride)
        for x in range(canvas.w):
            v = canvas.px[y][x]
            if v == transparent:
                mline[x // 8] |= 0x80 >> (x % 8)
                v = K
            line[x // 2] |= v << (4 if x % 2 == 0 else 0)
        xor.append(bytes(line))
        mask.append(bytes(mline))
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    body = b''.join(xor) + b''.join(mask)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.w, canvas.h * 2, 1, 4, 0, len(body), 0, 0, 16, 0)
    image = info + palette + body
    head = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', canvas.w, canvas.h, 16, 0, 1, 4, len(image), 6 + 16)
    with open(path, 'wb') as f:
        f.write(head + entry + image)


# Small pictures shared by the tool bar and the selection tree.
def spool(c, x, y):
    c.fill(x + 1, y, x + 10, y + 1, OLIVE)
    c.fill(x + 1, y + 11, x + 10, y + 12, OLIVE)
    c.frame(x + 1, y, x + 10, y + 1, K)
    c.frame(x + 1, y + 11, x + 10, y + 12, K)
    c.fill(x + 3, y + 2, x + 8, y + 10, RED)
    for j in range(y + 3, y + 10, 2):
        c.line(x + 3, j, x + 8, j, MAROON)
    c.line(x + 8, y + 9, x + 11, y + 12, RED)


def gear(c, x, y, body=GREY):
    c.art(x, y, [
        '.....kk.....',
        '..kk.gg.kk..',
        '..kgkggkgk..',
        '...kggggk...',
        '.kkgggggggkk',
        'kggggwwggggk',
        'kggggw.wgggk',
        '.kkggg.wggkk',
        '...kggggk...',
        '..kgkggkgk..',
        '..kk.gg.kk..',
        '.....kk.....',
    ])
    for j in range(y, y + 12):
        for i in range(x, x + 12):
            if c.px[j][i] == GREY:
                c.set(i, j, body)
    c.fill(x + 5, y + 5, x + 6, y + 6, SILVER)


def magnifier(c, x, y, plus):
    c.ring(x + 6, y + 6, 5, K)
    c.disc(x + 6, y + 6, 4, AQUA)
    c.set(x + 4, y + 4, WHITE)
    c.set(x + 5, y + 3, WHITE)
    c.line(x + 6 - 2, y + 6, x + 6 + 2, y + 6, K)
    if plus:
        c.line(x + 6, y + 4, x + 6, y + 8, K)
    for d in range(4):
        c.line(x + 10 + d, y + 10 + d, x + 11 + d, y + 10 + d, MAROON)
        c.line(x + 10 + d, y + 11 + d, x + 11 + d, y + 11 + d, MAROON)


def toolbar():
    c = Canvas(296, 19, SILVER)

    def cell(i):
        return i * 20

    # 0: open the view in a new window: two windows, the new one in front.
    x = cell(0)
    c.window(x + 1, 2, x + 12, 11)
    c.window(x + 6, 6, x + 18, 16)
    c.line(x + 8, 12, x + 15, 12, GREY)
    c.line(x + 8, 14, x + 13, 14, GREY)
    # 1: drill down: an arrow going down into a window.
    x = cell(1)
    c.window(x + 2, 7, x + 17, 17)
    c.fill(x + 8, 1, x + 11, 8, RED)
    for d in range(5):
        c.line(x + 5 + d, 9 + d, x + 14 - d, 9 + d, RED)
    c.frame(x + 8, 1, x + 11, 1, MAROON)
    # 2: processor info: "CPU" over a tick.
    x = cell(2)
    c.art(x + 1, 2, [
        '.kkk.kkkk..k...k',
        'k....k...k.k...k',
        'k....kkkk..k...k',
        'k....k.....k...k',
        '.kkk.k......kkk.',
    ])
    for d in range(4):
        c.line(x + 5 + d, 11 + d, x + 5 + d, 12 + d, GREEN)
    for d in range(8):
        c.line(x + 9 + d, 14 - d, x + 9 + d, 15 - d, GREEN)
    # 3, 4: zoom in and out.
    magnifier(c, cell(3) + 2, 1, True)
    magnifier(c, cell(4) + 2, 1, False)
    # 5: restore the view: a window under a turning-back arrow.
    x = cell(5)
    c.window(x + 4, 8, x + 17, 17)
    c.line(x + 5, 5, x + 13, 5, GREEN)
    c.line(x + 5, 4, x + 13, 4, GREEN)
    c.line(x + 14, 5, x + 15, 7, GREEN)
    c.line(x + 13, 4, x + 16, 7, GREEN)
    for d in range(4):
        c.line(x + 1 + d, 4 - d + 0, x + 1 + d, 5 + d, GREEN)
    # 6: selection summary: a pane with a sum sign.
    x = cell(6)
    c.window(x + 1, 1, x + 18, 17)
    c.art(x + 6, 5, [
        'kkkkkkk',
        '.k....k',
        '..k....',
        '...k...',
        '..k....',
        '.k....k',
        'kkkkkkk',
    ])
    # 7: legend: a list of coloured keys and their texts.
    x = cell(7)
    c.sheet(x + 2, 1, x + 17, 17)
    for j, colour in enumerate((RED, BLUE, GREEN, OLIVE)):
        y = 3 + j * 4
        c.fill(x + 4, y, x + 6, y + 2, colour)
        c.line(x + 8, y + 1, x + 15, y + 1, GREY)
    # 8: export to a spreadsheet: a green grid with a cross.
    x = cell(8)
    c.sheet(x + 2, 1, x + 17, 17, GREEN)
    for gx in (7, 12):
        c.line(x + gx, 2, x + gx, 16, LIME)
    for gy in (5, 9, 13):
        c.line(x + 3, gy, x + 16, gy, LIME)
    c.fill(x + 1, 7, x + 9, 16, GREEN)
    for d in range(6):
        c.set(x + 2 + d, 9 + d, WHITE)
        c.set(x + 3 + d, 9 + d, WHITE)
        c.set(x + 7 - d, 9 + d, WHITE)
        c.set(x + 8 - d, 9 + d, WHITE)
    # 9: help: a blue question mark.
    x = cell(9)
    c.art(x + 5, 1, [
        '..bbbbb..',
        '.bbbbbbb.',
        'bbb...bbb',
        'bbb...bbb',
        '.....bbb.',
        '....bbb..',
        '...bbb...',
        '...bbb...',
        '...bbb...',
        '.........',
        '...bbb...',
        '...bbb...',
        '...bbb...',
    ])
    # 10: processes: a stack of windows.
    x = cell(10)
    c.window(x + 1, 1, x + 11, 9)
    c.window(x + 4, 5, x + 14, 13)
    c.window(x + 7, 9, x + 18, 17, BLUE)
    # 11: threads: a spool of thread.
    spool(c, cell(11) + 4, 3)
    # 12: modules: a gear.
    gear(c, cell(12) + 4, 3)
    c.fill(cell(12) + 1, 16, cell(12) + 18, 16, GREY)
    # 13: hotspots: a flame.
    x = cell(13)
    c.art(x + 3, 1, [
        '......r......',
        '......rr.....',
        '.....rrr.....',
        '.....rrrr....',
        '....rrrrr..r.',
        '...rrryrrr.r.',
        '..rrryyyrrrr.',
        '..rrryyyyrrr.',
        '.rrryyyyyyrrr',
        '.rrryyywyyrrr',
        '.rrryywwwyrrr',
        '.rrryywwwyrrr',
        '..rrryyyyrrr.',
        '...rrrrrrrr..',
        '....mmmmmm...',
    ])
    # 14: source: a page of text with a folded corner (16 pixels wide).
    x = cell(14)
    c.sheet(x + 2, 1, x + 13, 17)
    c.fill(x + 10, 1, x + 13, 4, SILVER)
    c.line(x + 10, 1, x + 13, 4, K)
    c.line(x + 10, 1, x + 10, 4, K)
    c.line(x + 10, 4, x + 13, 4, K)
    for j, (a, b_) in enumerate(((4, 8), (4, 11), (6, 11), (6, 10), (4, 9), (4, 11))):
        c.line(x + a, 6 + j * 2, x + b_, 6 + j * 2, NAVY if j % 2 == 0 else BLUE)
    return c


def options():
    c = Canvas(80, 15, WHITE)
    # 0: a heading: a folder with a window.
    c.fill(1, 3, 6, 4, OLIVE)
    c.fill(1, 4, 14, 13, YELLOW)
    c.frame(1, 4, 14, 13, OLIVE)
    c.window(5, 6, 12, 12)
    # 1: a ticked box, 2: an empty box.
    for i, ticked in ((1, True), (2, False)):
        x = i * 16
        c.fill(x + 2, 2, x + 14, 14, WHITE)
        c.frame(x + 2, 2, x + 14, 14, GREY)
        c.frame(x + 3, 3, x + 13, 13, K)
        if ticked:
            for d in range(3):
                c.line(x + 5 + d, 7 + d, x + 5 + d, 9 + d, K)
            for d in range(4):
                c.line(x + 8 + d, 8 - d, x + 8 + d, 10 - d, K)
    # 3: a chosen radio button, 4: an empty one.
    for i, chosen in ((3, True), (4, False)):
        x = i * 16
        c.disc(x + 8, 8, 5, WHITE)
        c.ring(x + 8, 8, 5, GREY)
        c.ring(x + 8, 8, 4, K)
        if chosen:
            c.disc(x + 8, 8, 2, K)
    return c


def tree(kind):
    c = Canvas(16, 16, WHITE)
    if kind == 0:  # the root: a result sheet with bars
        c.fill(1, 1, 14, 14, SILVER)
        c.frame(1, 1, 14, 14, K)
        c.fill(2, 2, 13, 3, NAVY)
        for j, (w, colour) in enumerate(((10, RED), (7, BLUE), (4, GREEN))):
            c.fill(3, 5 + j * 3, 3 + w, 6 + j * 3, colour)
    elif kind == 1:  # a process: a window
        c.window(1, 2, 14, 13)
        c.line(3, 6, 11, 6, GREY)
        c.line(3, 8, 9, 8, GREY)
        c.line(3, 10, 12, 10, GREY)
    elif kind == 2:  # a thread: a spool
        spool(c, 2, 1)
    else:  # a module: a gear
        gear(c, 2, 2, TEAL)
    return c


def legend(kind):
    c = Canvas(16, 16, WHITE)
    if kind == 0:  # a dot
        c.disc(7, 8, 3, NAVY)
    elif kind == 1:  # a dot with an arrow pointing down
        c.disc(4, 8, 3, NAVY)
        c.fill(11, 2, 12, 10, K)
        for d in range(4):
            c.line(8 + d, 10 + d, 15 - d, 10 + d, K)
    else:  # an arrow pointing up over a dot
        c.disc(4, 8, 3, NAVY)
        c.fill(11, 6, 12, 14, K)
        for d in range(4):
            c.line(8 + d, 5 - d, 15 - d, 5 - d, K)
    return c


if __name__ == '__main__':
    write_bmp('toolbar_138.bmp', toolbar())
    write_bmp('options_1049.bmp', options())
    for i in range(4):
        write_bmp('tree_%d.bmp' % (1072 + i), tree(i))
    for i in range(3):
        write_ico('legend_%d.ico' % (1085 + i), legend(i), WHITE)
