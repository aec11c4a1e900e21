#!/usr/bin/python3
"""Draws Chartroom's tool picture (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def tmap(c):
    # a thematic map sheet: coloured regions, a legend and a north arrow
    c.rect(2, 3, 30, 29, fill=WHITE, line=INK, width=1.3)
    c.poly([(4, 5), (17, 5), (14, 14), (4, 17)], fill=(250, 200, 90))
    c.poly([(17, 5), (22, 5), (22, 18), (14, 14)], fill=(120, 190, 110))
    c.poly([(4, 17), (14, 14), (22, 18), (22, 27), (4, 27)], fill=(110, 170, 230))
    c.line([(17, 5), (14, 14), (4, 17)], INK, 0.8)
    c.line([(14, 14), (22, 18)], INK, 0.8)
    c.line([(22, 4), (22, 28)], INK, 1)
    for y, colour in ((17, (250, 200, 90)), (21, (120, 190, 110)), (25, (110, 170, 230))):
        c.rect(24, y, 27, y + 2.5, fill=colour, line=INK, width=0.6)
    c.poly([(26, 5), (28, 12), (26, 10.5), (24, 12)], fill=RED)


save_all({"tmap.png": tmap})
