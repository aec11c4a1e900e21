#!/usr/bin/python3
"""Draws Weatherfx's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403

import random  # noqa: E402


def cloud_points(c, colours):
    # a point cloud in the shape of a tree on the ground, coloured by `colours(x, y, i)`
    rnd = random.Random(7)
    for i in range(70):
        a = rnd.uniform(0, 2 * math.pi)
        r = math.sqrt(rnd.uniform(0, 1))
        if i < 46:
            x, y = 16 + 9 * r * math.cos(a), 12 + 8 * r * math.sin(a)
        elif i < 54:
            x, y = 16 + rnd.uniform(-1.2, 1.2), rnd.uniform(19, 26)
        else:
            x, y = rnd.uniform(3, 29), rnd.uniform(26, 29)
        c.circle(x, y, 1.25, fill=colours(x, y, i))


def default(c):
    # the points in the colours they were scanned with
    cloud_points(c, lambda x, y, i: (128, 150, 96) if i % 3 else (196, 178, 130))


def classes(c):
    # leaves green, trunk brown, ground grey: each class its colour
    cloud_points(c, lambda x, y, i: GREEN if i < 46 else (BROWN if i < 54 else GREY))


def elevation(c):
    # colours from blue (low) to red (high)
    def ramp(x, y, i):
        t = max(0.0, min(1.0, (29 - y) / 25))
        stops = [(0, (40, 80, 220)), (0.35, (40, 200, 200)), (0.6, (80, 200, 60)), (0.8, (250, 210, 40)),
                 (1, (230, 50, 40))]
        for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
            if t <= t1:
                f = (t - t0) / (t1 - t0)
                return tuple(int(a + (b - a) * f) for a, b in zip(c0, c1))
        return stops[-1][1]
    cloud_points(c, ramp)


def intensity(c):
    # bright and dark points by their return's strength
    rnd = random.Random(3)
    cloud_points(c, lambda x, y, i: (lambda v: (v, v, int(v * 0.8)))(rnd.randint(40, 255)))


def snow(c):
    cloud(c, 16, 9, 0.9, (226, 232, 242), STEEL)
    for cx, cy in ((9, 22), (17, 26), (24, 21)):
        for k in range(3):
            a = math.pi * k / 3
            dx, dy = 3.2 * math.cos(a), 3.2 * math.sin(a)
            c.line([(cx - dx, cy - dy), (cx + dx, cy + dy)], (60, 140, 230), 1.3)


def rain(c):
    cloud(c, 16, 9, 0.9, (200, 208, 222), STEEL)
    for x in (8, 14, 20, 26):
        for y in (19, 26):
            xx = x - (y - 19) * 0.3 + (3 if y > 20 else 0)
            c.line([(xx, y), (xx - 1.5, y + 4)], (30, 110, 230), 1.6)


save_all({"def.png": default, "cla.png": classes, "ele.png": elevation, "int.png": intensity,
          "snow.png": snow, "rain.png": rain})
