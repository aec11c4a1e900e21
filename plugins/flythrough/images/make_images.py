#!/usr/bin/python3
"""Draws Flythrough's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


PATH = [(4, 26), (10, 18), (17, 21), (23, 11), (28, 6)]


def path(c, colour=ORANGE, nodes=False):
    c.line(PATH, INK, 3.4)
    c.line(PATH, colour, 2)
    if nodes:
        for x, y in PATH:
            c.rect(x - 2, y - 2, x + 2, y + 2, fill=YELLOW, line=INK, width=1)


def mouse_control(c):
    # back to the mouse: a pointer leaving the car's view
    c.poly([(9, 4), (9, 25), (14, 20), (18, 28), (21, 27), (17, 19), (24, 19)], fill=WHITE, line=INK, width=1.5)
    c.arrow(20, 10, 29, 3, RED, 2.2, 5)


def vehicle(c):
    # a car on the road
    c.poly([(3, 27), (12, 12), (20, 12), (29, 27)], fill=(120, 126, 134))
    c.line([(16, 14), (16, 17)], WHITE, 1)
    c.line([(16, 20), (16, 24)], WHITE, 1.2)
    c.rect(5, 16, 27, 24, fill=RED, line=INK, width=1.2, radius=2.5)
    c.poly([(8, 16), (11, 10), (21, 10), (24, 16)], fill=SKY, line=INK, width=1.2)
    c.circle(10, 24, 3, fill=INK)
    c.circle(22, 24, 3, fill=INK)
    c.rect(6, 18, 9, 20, fill=YELLOW)
    c.rect(23, 18, 26, 20, fill=YELLOW)


def fly(c):
    # flying over the globe
    globe(c, 13, 19, 11)
    plane(c, 22, 9, 0.62, WHITE, 35)
    plane(c, 22, 9, 0.5, ORANGE, 35)


def centre(c):
    # the view locked on a point: a target
    c.circle(16, 16, 11, fill=WHITE, line=RED, width=2)
    c.circle(16, 16, 6, line=RED, width=2)
    c.circle(16, 16, 2, fill=RED)
    for a, b in (((16, 1), (16, 8)), ((16, 24), (16, 31)), ((1, 16), (8, 16)), ((24, 16), (31, 16))):
        c.line([a, b], INK, 1.6)


def generate(c):
    # a path drawn with a pencil
    path(c)
    pencil(c, 28, 6, 18, 2 + 14, BLUE)


def edit(c):
    # a path with its nodes to move
    path(c, BLUE, nodes=True)
    c.poly([(17, 19), (17, 30), (20, 27), (22.5, 31.5), (24.5, 30.5), (22, 26.5), (26, 26)], fill=WHITE, line=INK,
           width=1.1)


def follow(c, reverse=False):
    c.line(PATH, INK, 3.4)
    c.line(PATH, (120, 200, 120), 2)
    pts = PATH[::-1] if reverse else PATH
    c.arrow(pts[-2][0], pts[-2][1], pts[-1][0], pts[-1][1], RED if reverse else GREEN, 3, 7)
    plane(c, 10, 10, 0.48, BLUE, 20 if not reverse else 200)


def follow_path(c):
    follow(c)


def follow_reverse(c):
    follow(c, True)


def stop(c):
    # the flight ends: a stop sign over the path
    path(c, (180, 190, 200))
    c.circle(20, 19, 9, fill=RED, line=WHITE, width=1.5)
    c.rect(16.5, 15.5, 23.5, 22.5, fill=WHITE)


def manager(c):
    # the saved paths in a list
    c.rect(3, 4, 29, 28, fill=WHITE, line=INK, width=1.3, radius=2)
    for i, y in enumerate((9, 16, 23)):
        c.line([(6, y + 2), (10, y - 2), (13, y + 1)], (ORANGE, GREEN, BLUE)[i], 2)
        c.line([(16, y), (26, y)], GREY, 1.8)


def animation(c):
    # a film strip with a play mark: the animations
    c.rect(3, 6, 29, 26, fill=INK, radius=2)
    for x in range(5, 29, 5):
        c.rect(x, 7.5, x + 2.5, 9.5, fill=WHITE)
        c.rect(x, 22.5, x + 2.5, 24.5, fill=WHITE)
    c.rect(5, 11, 27, 21, fill=SKY)
    c.poly([(13, 12.5), (21, 16), (13, 19.5)], fill=ORANGE)


save_all({"mouseControl.png": mouse_control, "vehicleVisual.png": vehicle, "flyVisual.png": fly,
          "Center.png": centre, "generatePath.png": generate, "editPath.png": edit,
          "viewFollowPath.png": follow_path, "viewFollowReversePath.png": follow_reverse,
          "pathStopHandle.png": stop, "pathManager.png": manager, "animationManager.png": animation})
