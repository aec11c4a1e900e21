#!/usr/bin/python3
"""Draws Gizmo's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def surfaces(c, colour=(60, 190, 90, 170)):
    # a runway and the clearance surfaces rising from its ends
    c.poly([(2, 27), (9, 17), (23, 17), (30, 27)], fill=colour, line=DARKGREEN, width=1)
    c.poly([(9, 17), (12, 9), (20, 9), (23, 17)], fill=(110, 210, 130, 150), line=DARKGREEN, width=1)
    c.rect(7, 26, 25, 29.5, fill=(80, 86, 94))
    c.line([(9, 27.8), (23, 27.8)], WHITE, 0.8)


def obstacles(c, dots=((8, 12), (12, 8), (14, 14), (9, 18), (17, 10)), colour=RED):
    # a cluster of obstacles: dots in a dashed ring
    c.circle(12, 13, 8.5, fill=(255, 220, 200))
    c.paint(c.m_ring(12, 13, 8.5, 1.2) & ((np.floor(np.degrees(np.arctan2(c.y - 13, c.x - 12)) / 20) % 2) == 0),
            colour)
    for x, y in dots:
        c.circle(x, y, 1.9, fill=colour, line=INK, width=0.7)


def jktest(c):
    # the clearance model computed: surfaces and a gear
    surfaces(c)
    gear(c, 24, 8, 6.5, ORANGE, 7)


def jkicon(c):
    # the clearance analysis: surfaces and an obstacle that pierces them
    surfaces(c)
    c.poly([(19, 24), (21, 3), (23, 24)], fill=RED, line=INK, width=1)
    c.line([(19.8, 14), (22.2, 14)], WHITE, 1.4)


def ljt(c):
    # the analysis results cleared: the surfaces and an eraser
    surfaces(c, (60, 190, 90, 110))
    c.poly([(12, 14), (22, 4), (29, 11), (19, 21)], fill=(240, 120, 150), line=INK, width=1.2)
    c.poly([(12, 14), (16, 10), (23, 17), (19, 21)], fill=(80, 110, 200), line=INK, width=1.2)


def start(c):
    # the clusters shown or hidden: an eye over them
    obstacles(c)
    c.paint(c.m_ellipse(22, 23, 9, 5.5) & ~c.m_ellipse(22, 23, 7.8, 4.3), INK)
    c.ellipse(22, 23, 7.8, 4.3, fill=WHITE)
    c.circle(22, 23, 3.3, fill=BLUE)
    c.circle(22, 23, 1.4, fill=INK)


def search_jl(c):
    obstacles(c)
    magnifier(c, 20, 20, 5.5)


def addcluster(c):
    obstacles(c)
    badge_plus(c, 25, 25, 6)


def removecluster(c):
    obstacles(c)
    badge_minus(c, 25, 25, 6)


save_all({"jktest.png": jktest, "jkicon.png": jkicon, "ljt.png": ljt, "start.png": start,
          "searchJL.png": search_jl, "addcluster.png": addcluster, "removecluster.png": removecluster})
