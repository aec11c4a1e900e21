#!/usr/bin/python3
"""Draws Accountdesk's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def usermanage(c):
    # two users and a gear: managing the users
    person(c, 11, 15, 0.8, GREY)
    person(c, 17, 16, 0.95, BLUE)
    gear(c, 25, 25, 6, ORANGE, 7)


def personal(c):
    # one user and his card
    c.rect(3, 8, 29, 27, fill=(230, 240, 252), line=INK, width=1.3, radius=2.5)
    c.circle(10, 15, 3.5, fill=(250, 210, 170), line=INK, width=1)
    c.paint(c.m_ellipse(10, 25, 6, 5) & (c.y <= 25), BLUE)
    for yy in (13, 17, 21):
        c.line([(17, yy), (26, yy)], GREY, 1.6)


save_all({"usermanage.png": usermanage, "personal.png": personal})
