#!/usr/bin/python3
"""Draws Tilesmith's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def tiles(c, x0, y0, s, n=3, a=(90, 170, 230), b=(60, 130, 200)):
    step = s / n
    for i in range(n):
        for j in range(n):
            c.rect(x0 + i * step, y0 + j * step, x0 + (i + 1) * step, y0 + (j + 1) * step, fill=a if (i + j) % 2 else b)
    c.rect(x0, y0, x0 + s, y0 + s, line=INK, width=1.2)
    for i in range(1, n):
        c.line([(x0 + i * step, y0), (x0 + i * step, y0 + s)], WHITE, 0.8)
        c.line([(x0, y0 + i * step), (x0 + s, y0 + i * step)], WHITE, 0.8)


def pyramid(c, cx, top, colour):
    # a tile pyramid (TMS): three levels
    for k, (w, y) in enumerate(((4, top), (8, top + 5), (12, top + 10))):
        c.rect(cx - w, y, cx + w, y + 4, fill=colour, line=INK, width=1)
        for i in range(1, k * 2 + 2):
            x = cx - w + i * 2 * w / (k * 2 + 2)
            c.line([(x, y), (x, y + 4)], WHITE, 0.8)


def slice_tiles(c):
    # pipes cut into tiles
    tiles(c, 3, 3, 26, 3, (214, 232, 250), (186, 212, 240))
    c.line([(3, 24), (14, 15), (29, 10)], INK, 4.2)
    c.line([(3, 24), (14, 15), (29, 10)], ORANGE, 2.6)
    c.dashes([(3, 16), (29, 16)], RED, 1.2, 2, 1.5)


def conversion(c, tms_first):
    # tiles of one store moved into the other: a pyramid of tiles and a
    # database file, an arrow from the first to the second
    if tms_first:
        pyramid(c, 9, 3, (90, 170, 230))
        database(c, 24, 16, 28, 6, 2.4, (120, 190, 110))
        c.arrow(10, 22, 16, 22, ORANGE, 2.4, 5.5)
    else:
        database(c, 8, 4, 16, 6, 2.4, (120, 190, 110))
        pyramid(c, 21, 15, (90, 170, 230))
        c.arrow(11, 24, 17, 24, ORANGE, 2.4, 5.5)


def tms_to_mbt(c):
    conversion(c, True)


def mbt_to_tms(c):
    conversion(c, False)


def adjust_osgb(c):
    # an oblique model set on its place: a model block with move handles
    c.poly([(6, 12), (16, 7), (26, 12), (16, 17)], fill=(150, 200, 130), line=INK, width=1)
    c.poly([(6, 12), (16, 17), (16, 27), (6, 22)], fill=(190, 170, 130), line=INK, width=1)
    c.poly([(26, 12), (16, 17), (16, 27), (26, 22)], fill=(160, 140, 100), line=INK, width=1)
    c.arrow(16, 7, 16, 1, RED, 1.8, 4)
    c.arrow(26, 22, 31, 25, GREEN, 1.8, 4)
    c.arrow(6, 22, 1, 25, BLUE, 1.8, 4)


def height(c):
    # the ground's heights: contour rings on a hill, coloured low to high
    for r, colour in ((13, (90, 170, 90)), (10, (170, 200, 90)), (7, (230, 190, 80)), (4, (200, 120, 60))):
        c.ellipse(16, 17, r, r * 0.8, fill=colour, line=(80, 70, 50), width=0.9)
    c.poly([(16, 10), (18, 15), (14, 15)], fill=WHITE)


save_all({"TILES.png": slice_tiles, "TMStoMBT.png": tms_to_mbt, "MBTtoTMS.png": mbt_to_tms,
          "adjustOSGBModel.png": adjust_osgb, "height.png": height})
