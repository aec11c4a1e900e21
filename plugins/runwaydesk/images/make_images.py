#!/usr/bin/python3
"""Draws Runwaydesk's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def airport(c):
    # a control tower with a plane above it: the airport's record
    c.poly([(12, 29), (13.5, 16), (18.5, 16), (20, 29)], fill=LIGHT, line=INK, width=1.2)
    c.poly([(9, 16), (10.5, 10), (21.5, 10), (23, 16)], fill=SKY, line=INK, width=1.2)
    c.line([(11.5, 13), (20.5, 13)], INK, 1)
    c.line([(16, 10), (16, 6)], INK, 1.2)
    plane(c, 25, 7, 0.42, BLUE, 30)
    c.line([(4, 29.5), (28, 29.5)], INK, 1.5)


def airstrip(c):
    # a runway in perspective with its centre line
    c.poly([(11, 3), (21, 3), (29, 30), (3, 30)], fill=(90, 96, 104), line=INK, width=1.2)
    for y0 in (5, 12, 20):
        y1 = y0 + 4 + y0 * 0.12
        c.poly([(15.6, y0), (16.4, y0), (16.4 + y1 * 0.04, y1), (15.6 - y1 * 0.04, y1)], fill=WHITE)
    c.rect(4.5, 26, 27.5, 28.5, fill=YELLOW)


def search(c):
    # the records searched: a list under a magnifier
    table(c, 3, 3, 22, 22, BLUE, 3, 2)
    magnifier(c, 19, 19, 6.5)


save_all({"airport.png": airport, "airstrip.png": airstrip, "search.png": search})
