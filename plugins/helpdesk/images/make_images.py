#!/usr/bin/python3
"""Draws Helpdesk's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def help_(c):
    # a book with a question mark: the help document
    c.poly([(5, 6), (16, 8), (16, 28), (5, 26)], fill=(70, 130, 210), line=INK, width=1.2)
    c.poly([(27, 6), (16, 8), (16, 28), (27, 26)], fill=(90, 150, 225), line=INK, width=1.2)
    c.arc(21.5, 13.5, 3.2, -60, 180, YELLOW, 2.2)
    c.line([(23.1, 16.3), (21.5, 18), (21.5, 20)], YELLOW, 2.2)
    c.circle(21.5, 23.3, 1.3, fill=YELLOW)


def about(c):
    # an "i" in a blue disc over a page: version and change log
    document(c, 4, 3, 21, 27)
    c.circle(22, 21, 8, fill=BLUE, line=WHITE, width=1.4)
    c.circle(22, 17, 1.5, fill=WHITE)
    c.line([(22, 20), (22, 26)], WHITE, 2.4)


save_all({"help.png": help_, "about.png": about})
