#!/usr/bin/python3
"""Draws Spillmark's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


AREA = [(3, 9), (12, 4), (24, 7), (27, 19), (15, 25), (5, 20)]


def survey_area(c):
    # a survey area over an oil well
    c.poly(AREA, fill=(250, 220, 140, 190), line=BROWN, width=1.3)
    c.dashes([(3, 9), (12, 4), (24, 7), (27, 19), (15, 25), (5, 20), (3, 9)], BROWN, 1.3)
    c.poly([(11, 18), (14, 9), (17, 18)], line=INK, width=1.3)
    c.line([(8, 13), (20, 10)], INK, 1.6)
    c.circle(8, 13, 1.5, fill=INK)


def new_area(c):
    survey_area(c)
    badge_plus(c, 25, 25, 6)


def delete_area(c):
    survey_area(c)
    badge_cross(c, 25, 25, 6)


def simulate(c):
    # a pipe made real: a line turned into a shaded pipe in 3D
    c.dashes([(3, 27), (12, 18)], GREY, 1.6)
    c.line([(11, 19), (29, 4)], INK, 7)
    c.line([(11, 19), (29, 4)], (120, 130, 150), 5)
    c.line([(11.5, 17.5), (28.5, 3.5)], (210, 218, 230), 1.5)
    c.ellipse(11, 19, 2.6, 2.6, fill=(90, 98, 112), line=INK, width=1)
    c.poly([(20, 22), (23, 28), (26, 22), (23, 16)], fill=YELLOW, line=INK, width=1)


def mark_area(c):
    c.poly(AREA, fill=(240, 90, 80, 170), line=RED, width=1.6)
    c.line([(15, 3), (15, 16)], INK, 1.6)
    c.poly([(15, 3), (24, 6), (15, 9)], fill=YELLOW, line=INK, width=1)


def mark_point(c):
    c.ellipse(14, 27, 10, 3.5, fill=(140, 200, 120))
    pin(c, 12, 27, 7.5, ORANGE)
    c.line([(23, 3), (23, 22)], INK, 1.6)
    c.poly([(23, 3), (31, 7), (23, 11)], fill=RED, line=INK, width=1)


save_all({"New_MeasureArea.png": new_area, "Delete_MeasureArea.png": delete_area, "Pipeline_Simulat.png": simulate,
          "Draw_AREA.png": mark_area, "Draw_Point.png": mark_point})
