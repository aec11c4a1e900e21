#!/usr/bin/python3
"""Draws the embedded globe's marker pictures (32 x 32 RGBA) with the shared
kit in scripts/pictures: the track targets person, car, boat and UAV, and
the measure's close button. make_data.sh copies them into a data folder's
icon/. Run from this folder:
    /usr/bin/python3 make_icons.py
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def walker(c):
    # a walking person: head, body and a stride
    c.circle(16, 6, 3.6, fill=(250, 210, 170), line=INK, width=1)
    c.line([(16, 10), (15, 19)], RED, 3.2)
    c.line([(15, 12), (10, 17)], INK, 1.8)
    c.line([(15, 12), (21, 16)], INK, 1.8)
    c.line([(15, 19), (10, 28)], INK, 2.2)
    c.line([(15, 19), (21, 28)], INK, 2.2)


def car(c):
    # a car from the side: body, cabin with windows, two wheels
    c.rect(3, 15, 29, 23, fill=BLUE, line=INK, width=1.2, radius=3)
    c.poly([(8, 15), (11, 8), (22, 8), (25, 15)], fill=BLUE, line=INK, width=1.2)
    c.poly([(10.5, 14.5), (12.5, 10), (16, 10), (16, 14.5)], fill=SKY)
    c.poly([(17.5, 14.5), (17.5, 10), (21, 10), (23, 14.5)], fill=SKY)
    for x in (9, 23):
        c.circle(x, 23.5, 3.6, fill=INK)
        c.circle(x, 23.5, 1.4, fill=GREY)


def boat(c):
    # a boat on the water: hull, mast and sail, waves below
    c.poly([(3, 19), (29, 19), (24, 26), (8, 26)], fill=BROWN, line=INK, width=1.2)
    c.line([(16, 19), (16, 3)], INK, 1.6)
    c.poly([(17, 4), (27, 17), (17, 17)], fill=WHITE, line=INK, width=1)
    c.poly([(15, 6), (15, 17), (7, 17)], fill=(235, 235, 235), line=INK, width=1)
    for x in (4, 12, 20):
        c.line([(x, 29), (x + 4, 27.5), (x + 8, 29)], SEA, 1.6)


def uav(c):
    # a quadcopter seen from above: four rotors on crossed arms, a body with a camera eye
    for dx, dy in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
        c.line([(16, 16), (16 + dx * 9, 16 + dy * 9)], STEEL, 2.6)
    for dx, dy in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
        cx, cy = 16 + dx * 9.5, 16 + dy * 9.5
        c.circle(cx, cy, 5.6, fill=(210, 232, 250, 220), line=INK, width=1.1)
        c.circle(cx, cy, 1.3, fill=INK)
    c.rect(11, 11, 21, 21, fill=ORANGE, line=INK, width=1.2, radius=3)
    c.circle(16, 16, 2.4, fill=INK)


def close(c):
    # the measure's close button: a white cross on a red disc
    c.circle(16, 16, 12, fill=RED, line=INK, width=1.2)
    c.line([(10.5, 10.5), (21.5, 21.5)], WHITE, 3)
    c.line([(21.5, 10.5), (10.5, 21.5)], WHITE, 3)


save_all({
    "person.png": walker,
    "car.png": car,
    "boat.png": boat,
    "UAV.png": uav,
    "Placemark_close.png": close,
}, here)
