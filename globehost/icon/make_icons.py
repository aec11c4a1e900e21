#!/usr/bin/python3
"""Draws the markers' pictures that the tools name by "icon/<name>.png"
(32 x 32 RGBA) with the shared kit in scripts/pictures; the build copies
every picture of this folder to icon/ beside the programs. Run from this
folder:
    /usr/bin/python3 make_icons.py
Placemark_32.png, the placemarks' pin, is drawn apart and kept as it is.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def uav(c):
    # a quadcopter seen from above: four rotors on crossed arms, a body with a camera eye
    for dx, dy in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
        c.line([(16, 16), (16 + dx * 9, 16 + dy * 9)], STEEL, 2.6)
    for dx, dy in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
        cx, cy = 16 + dx * 9.5, 16 + dy * 9.5
        c.circle(cx, cy, 5.6, fill=(210, 232, 250, 220), line=INK, width=1.1)
        c.line([(cx - 4.2, cy + 1.2), (cx + 4.2, cy - 1.2)], GREY, 1.1)
        c.circle(cx, cy, 1.3, fill=INK)
    c.rect(11, 11, 21, 21, fill=ORANGE, line=INK, width=1.2, radius=3)
    c.circle(16, 16, 2.4, fill=INK)
    c.circle(16.6, 15.4, 0.8, fill=WHITE)


def place_point(c):
    # a surveyed point: a ring with a dot and four ticks, the spot to read the value at
    c.circle(16, 16, 9, fill=(255, 255, 255, 200), line=RED, width=2.4)
    for ax, ay, bx, by in ((16, 2, 16, 8), (16, 24, 16, 30), (2, 16, 8, 16), (24, 16, 30, 16)):
        c.line([(ax, ay), (bx, by)], INK, 2)
    c.circle(16, 16, 3.2, fill=RED)


def school(c):
    # a school house: a wide building with a pediment, a bell tower and a flag
    c.rect(4, 15, 28, 29, fill=(244, 226, 186), line=INK, width=1.2)
    c.poly([(2, 16), (16, 7), (30, 16)], fill=RED, line=INK, width=1.2)
    c.line([(16, 7), (16, 1.5)], INK, 1.2)
    c.poly([(16.5, 1.5), (23, 3.3), (16.5, 5.2)], fill=RED)
    c.rect(13, 21, 19, 29, fill=BROWN, line=INK, width=1)
    for x in (6.5, 22.5):
        c.rect(x, 18.5, x + 4, 22.5, fill=SKY, line=INK, width=0.9)
    c.circle(16, 13, 2.2, fill=YELLOW, line=INK, width=0.9)


def mark(c):
    # a label mark: a flag on a pole standing on its spot
    c.ellipse(12, 28, 7, 2.2, fill=(0, 0, 0, 60))
    c.line([(10, 29), (10, 3)], INK, 2)
    c.poly([(11, 4), (27, 8.5), (11, 14)], fill=BLUE, line=INK, width=1)
    c.circle(10, 3, 1.8, fill=YELLOW, line=INK, width=0.8)
    c.circle(10, 28.5, 2, fill=RED)


save_all({
    "UAV.png": uav,
    "PlacePoint.png": place_point,
    "school.png": school,
    "mark.png": mark,
})
