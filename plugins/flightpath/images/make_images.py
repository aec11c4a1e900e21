#!/usr/bin/python3
"""Draws Flightpath's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


AREA = [(4, 10), (14, 4), (27, 9), (25, 24), (9, 26)]
TRACK = [(3, 27), (10, 17), (17, 20), (25, 8)]


def area(c):
    c.poly(AREA, fill=(120, 190, 250, 160), line=BLUE, width=1.5)


def track(c, colour=ORANGE):
    c.line(TRACK, INK, 3.2)
    c.line(TRACK, colour, 1.8)


def points(c):
    for x, y in TRACK[:-1]:
        c.circle(x, y, 2.6, fill=WHITE, line=RED, width=1.4)


def draw_track_area(c):
    # the UAV's flight area drawn
    area(c)
    plane(c, 16, 15, 0.5, WHITE, 30)
    plane(c, 16, 15, 0.4, BLUE, 30)
    pencil(c, 20, 30, 30, 20, ORANGE)


def delete_airtrack_area(c):
    area(c)
    badge_cross(c, 24, 24, 6.5)


def draw_track_line(c):
    # the track followed: a line and the UAV at its head
    track(c)
    plane(c, 25, 8, 0.5, BLUE, 45)


def delete_airtrack_line(c):
    track(c)
    badge_cross(c, 24, 24, 6.5)


def draw_track_point(c):
    track(c, (250, 200, 120))
    points(c)
    plane(c, 25, 8, 0.5, BLUE, 45)


def delete_airtrack_point(c):
    track(c, (250, 200, 120))
    points(c)
    badge_cross(c, 25, 25, 6)


def find_airpoint(c):
    # points entered by their coordinates, joined into a line
    c.rect(2, 3, 17, 13, fill=WHITE, line=INK, width=1.2)
    c.line([(4.5, 6.5), (14, 6.5)], GREY, 1.4)
    c.line([(4.5, 10), (11, 10)], GREY, 1.4)
    c.line([(9, 28), (22, 21)], ORANGE, 2)
    pin(c, 9, 29, 5, RED)
    pin(c, 23, 22, 5, RED)


def delete_find_airpoint(c):
    pin(c, 11, 26, 7, RED)
    badge_cross(c, 24, 24, 6.5)


def edit_track_airpoint(c):
    # a track point picked and shown highlighted
    track(c, (250, 200, 120))
    points(c)
    c.circle(17, 20, 5.5, fill=(255, 230, 0, 170), line=ORANGE, width=1.5)
    c.circle(17, 20, 2.6, fill=WHITE, line=RED, width=1.4)
    c.poly([(20, 21), (20, 31), (23, 28), (25, 32), (27, 31), (25, 27.5), (29, 27)], fill=WHITE, line=INK, width=1.1)


save_all({name + ".png": draw for name, draw in [
    ("draw_track_area", draw_track_area), ("delete_airtrack_area", delete_airtrack_area),
    ("draw_track_line", draw_track_line), ("delete_airtrack_line", delete_airtrack_line),
    ("draw_track_point", draw_track_point), ("delete_airtrack_point", delete_airtrack_point),
    ("find_airpoint", find_airpoint), ("delete_find_airpoint", delete_find_airpoint),
    ("edit_track_airpoint", edit_track_airpoint)]})
