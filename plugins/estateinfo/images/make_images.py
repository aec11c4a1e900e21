#!/usr/bin/python3
"""Draws Estateinfo's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def house_(c):
    # a house and its record card: the building's information
    house(c, 2, 15, 22, 29)
    c.rect(18, 3, 30, 17, fill=WHITE, line=INK, width=1.2, radius=1.5)
    for yy in (7, 10.5, 14):
        c.line([(20.5, yy), (27.5, yy)], BLUE, 1.5)


def gc(c):
    # a block of flats with a label: the real estate's information
    c.rect(5, 6, 19, 29, fill=(235, 225, 205), line=INK, width=1.2)
    for yy in (9, 14, 19):
        for xx in (7.5, 13):
            c.rect(xx, yy, xx + 3.5, yy + 3, fill=SKY)
    c.rect(10.5, 24, 13.5, 29, fill=BROWN)
    c.circle(24, 10, 6, fill=ORANGE, line=WHITE, width=1.2)
    c.rect(23, 9, 25, 14, fill=WHITE)
    c.circle(24, 6.8, 1.2, fill=WHITE)
    c.line([(3, 29.5), (29, 29.5)], INK, 1.4)


save_all({"house.png": house_, "GC.png": gc})
