#!/usr/bin/python3
"""Draws Patroltools (and Lineworks, which shows four of them)'s tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def anomalies(c):
    # a patch of ground with height changes: red up, blue down
    c.rect(3, 5, 25, 25, fill=(226, 236, 214), line=INK, width=1.2)
    for i in range(1, 4):
        c.line([(3 + i * 5.5, 5), (3 + i * 5.5, 25)], (190, 200, 180), 0.8)
        c.line([(3, 5 + i * 5), (25, 5 + i * 5)], (190, 200, 180), 0.8)
    c.ellipse(10, 12, 4.5, 3.5, fill=(230, 60, 50, 220))
    c.ellipse(18, 10, 4, 3, fill=(40, 90, 220, 220))


def calculate(c):
    anomalies(c)
    gear(c, 24, 24, 6.5, ORANGE, 7)


def lookup(c):
    anomalies(c)
    magnifier(c, 20, 19, 6)


def editpolgon(c):
    pts = [(4, 10), (16, 4), (25, 12), (20, 25), (7, 22)]
    c.poly(pts, fill=(250, 200, 80, 170), line=ORANGE, width=1.6)
    for x, y in pts:
        c.rect(x - 2, y - 2, x + 2, y + 2, fill=WHITE, line=INK, width=1)
    pencil(c, 17, 30, 30, 17, BLUE)


def spt(c):
    pin(c, 13, 28, 7.5, RED)
    badge_plus(c, 25, 9, 5.5)


def addarea(c):
    c.poly([(3, 12), (13, 5), (24, 10), (21, 26), (6, 24)], fill=(120, 200, 120, 200), line=DARKGREEN, width=1.6)
    badge_plus(c, 25, 25, 6)


def report(c):
    # a report written out: a page with a chart and an arrow leaving it
    document(c, 4, 3, 21, 28, lines=False)
    c.rect(7, 20, 9.5, 25, fill=BLUE)
    c.rect(11, 15, 13.5, 25, fill=RED)
    c.rect(15, 18, 17.5, 25, fill=GREEN)
    c.line([(7, 11), (17, 11)], GREY, 1.4)
    c.arrow(18, 10, 30, 10, ORANGE, 2.6, 6)


def param(c):
    # settings: sliders and a gear
    for y, k in ((8, 8), (16, 18), (24, 12)):
        c.line([(3, y), (22, y)], GREY, 2)
        c.rect(k - 2, y - 3, k + 2, y + 3, fill=BLUE, line=INK, width=1)
    gear(c, 24, 23, 7, ORANGE, 8)


def north(c):
    # the view turned to the north: a compass needle under an N
    c.circle(16, 20.5, 10.5, fill=WHITE, line=INK, width=1.4)
    c.poly([(16, 11.5), (19, 20.5), (13, 20.5)], fill=RED)
    c.poly([(16, 29.5), (19, 20.5), (13, 20.5)], fill=(80, 90, 110))
    c.circle(16, 20.5, 1.4, fill=WHITE)
    c.line([(12.8, 8.2), (12.8, 1.6), (19.2, 8.2), (19.2, 1.6)], INK, 1.6)


def turn(c, mirror):
    # a curved arrow: back (undo) or forward (redo)
    s = -1 if mirror else 1
    cx = 16
    c.arc(cx, 19, 9, 0 if not mirror else 0, 180, (50, 130, 60), 3.4)
    c.arc(cx, 19, 9, 0, 180, (90, 190, 90), 1.6)
    x = cx - s * 9
    c.poly([(x - 5, 18), (x + 5, 18), (x, 25)], fill=(50, 130, 60))
    c.rect(5, 25, 27, 28, fill=(0, 0, 0, 0))


def can(c):
    turn(c, False)


def rework(c):
    turn(c, True)


def pipe(c, y=16, colour=(70, 120, 185)):
    c.rect(2, y - 4, 26, y + 4, fill=colour, line=INK, width=1.2, radius=1)
    c.rect(2, y - 2.5, 26, y - 1, fill=(170, 205, 240))
    for x in (2, 24):
        c.rect(x, y - 5.5, x + 3, y + 5.5, fill=(40, 80, 140), line=INK, width=1)


def new_section(c):
    # a new pipe section
    pipe(c, 13)
    badge_plus(c, 25, 24, 6)


def delete(c):
    pipe(c, 13)
    badge_cross(c, 25, 24, 6)


def dangerous(c):
    # a high-consequence area beside the pipe: a warning sign over it
    c.poly([(2, 20), (30, 20), (30, 30), (2, 30)], fill=(250, 170, 150, 170))
    c.rect(1, 23, 31, 27, fill=(150, 160, 175), line=INK, width=1)
    c.poly([(16, 2), (28, 21), (4, 21)], fill=YELLOW, line=INK, width=1.4)
    c.line([(16, 8), (16, 15)], INK, 2.4)
    c.circle(16, 18, 1.4, fill=INK)


save_all({"calculate.png": calculate, "lookup.png": lookup, "editpolgon.png": editpolgon, "spt.png": spt,
          "addarea.png": addarea, "report.png": report, "param.png": param, "north.png": north, "can.png": can,
          "rework.png": rework, "123.png": new_section, "delete.png": delete, "dangerous.png": dangerous})
