#!/usr/bin/env python3
"""Draws the table views' pictures with the theme windows' drawing kit.

Run from this folder; it rewrites rows_1000.bmp, rows_1002.bmp to
rows_1004.bmp (the row pictures of the process, module, thread and hotspot
tables, one 16 x 16 picture on white each) and header_1054.ico (the header's
ascending-sort picture: an arrow pointing up)."""
from draw_window_images import (Canvas, write_bmp, write_ico, spool, gear, K, NAVY, GREY, TEAL, RED, YELLOW,
                                MAROON, WHITE)


def row(kind):
    c = Canvas(16, 16, WHITE)
    if kind == 1000:  # a process: a window with lines of text
        c.window(1, 2, 14, 13)
        c.line(3, 6, 11, 6, GREY)
        c.line(3, 8, 9, 8, GREY)
        c.line(3, 10, 12, 10, GREY)
    elif kind == 1002:  # a module: a gear
        gear(c, 2, 2, TEAL)
    elif kind == 1003:  # a thread: a spool
        spool(c, 2, 1)
    else:  # a hotspot: a flame
        c.disc(7, 10, 4, RED)
        c.disc(7, 11, 2, YELLOW)
        c.line(7, 1, 7, 6, RED)
        c.line(8, 3, 10, 7, RED)
        c.line(6, 4, 4, 7, RED)
        c.frame(3, 14, 11, 14, MAROON)
    return c


def header_up():
    c = Canvas(16, 16, WHITE)
    for d in range(5):
        c.line(7 - d, 5 + d, 8 + d, 5 + d, K)
    c.fill(7, 10, 8, 12, K)
    return c


if __name__ == '__main__':
    for kind in (1000, 1002, 1003, 1004):
        write_bmp('rows_%d.bmp' % kind, row(kind))
    write_ico('header_1054.ico', header_up(), WHITE)
