#!/usr/bin/python3
"""Draws Sightline's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


def building(c, x0=8, y0=8, x1=22, y1=29, wall=(200, 190, 170), window=SKY):
    c.rect(x0, y0, x1, y1, fill=wall, line=INK, width=1.2)
    y = y0 + 2.5
    while y + 2.5 < y1 - 1:
        for x in (x0 + 2.5, (x0 + x1) / 2 + 1):
            c.rect(x, y, x + 2.5, y + 2.5, fill=window)
        y += 5


def eye(c, cx=16, cy=16, rx=11, ry=6.5):
    c.paint(c.m_ellipse(cx, cy, rx, ry) & ~c.m_ellipse(cx, cy, rx - 1.3, ry - 1.3), INK)
    c.ellipse(cx, cy, rx - 1.3, ry - 1.3, fill=WHITE)
    c.circle(cx, cy, ry * 0.7, fill=BLUE)
    c.circle(cx, cy, ry * 0.3, fill=INK)
    c.circle(cx - ry * 0.25, cy - ry * 0.25, ry * 0.14, fill=WHITE)


def buffer_(c):
    # a zone around a line
    c.line([(5, 25), (14, 12), (27, 7)], (250, 190, 90, 150), 11)
    c.line([(5, 25), (14, 12), (27, 7)], RED, 2.2)


def eye_mark(c):
    # the view placed at a point: a pin with an eye
    pin(c, 10, 29, 6, RED)
    eye(c, 21, 12, 9, 5.5)


def location_by_name(c):
    # a building found by its name
    building(c, 4, 10, 16, 29)
    c.rect(14, 3, 30, 11, fill=YELLOW, line=INK, width=1.1, radius=1.5)
    c.line([(16.5, 7), (27.5, 7)], INK, 1.4)
    magnifier(c, 21, 19, 5)


def model_adjustment(c):
    # a model moved: a building and four arrows
    building(c, 10, 10, 22, 26, (200, 190, 170))
    for (ax, ay, bx, by) in ((16, 9, 16, 1.5), (16, 27, 16, 31), (9, 18, 1, 18), (23, 18, 31, 18)):
        c.arrow(ax, ay, bx, by, BLUE, 2, 4.5)


def query_model(c):
    building(c, 4, 6, 17, 29)
    c.circle(23, 22, 7, fill=BLUE, line=WHITE, width=1.3)
    c.circle(23, 18.3, 1.3, fill=WHITE)
    c.line([(23, 20.8), (23, 26)], WHITE, 2.2)


def profile(c):
    # a terrain profile cut along a line
    c.rect(2, 4, 30, 28, fill=WHITE, line=INK, width=1.2)
    c.poly([(3, 27), (3, 20), (9, 13), (14, 17), (20, 8), (26, 15), (29, 12), (29, 27)], fill=(170, 130, 80),
           line=BROWN, width=1)
    c.dashes([(3, 8), (29, 8)], RED, 1.2, 2, 1.5)


def del_model(c):
    building(c)
    badge_cross(c, 24, 24, 6.5)


def fixed_point(c):
    # watching around from a fixed point: an eye and its view cone
    c.poly([(6, 24), (30, 8), (30, 30)], fill=(255, 220, 90, 170))
    c.circle(6, 24, 3, fill=RED, line=INK, width=1)
    eye(c, 15, 9, 9, 5)


def height_control(c):
    # the allowed height over the buildings: bars under a red limit
    for x0, h, colour in ((3, 14, (200, 190, 170)), (11, 22, (160, 200, 240)), (19, 17, (200, 190, 170))):
        c.rect(x0, 29 - h, x0 + 7, 29, fill=colour, line=INK, width=1)
    c.dashes([(1, 10), (31, 10)], RED, 2, 3, 1.5)
    c.rect(11, 7, 18, 10, fill=(240, 80, 70))


def hide_model(c):
    # a picked building pulled down
    building(c, 5, 12, 17, 29)
    c.poly([(19, 29), (22, 19), (27, 22), (30, 29)], fill=(190, 175, 150), line=INK, width=1)
    c.arrow(24, 4, 24, 15, RED, 2.4, 5)


def unhide_model(c):
    building(c, 5, 8, 17, 29)
    eye(c, 22, 22, 8.5, 5)


def sight_scope(c):
    # what an observer sees around him: a sector seen and unseen
    c.paint(c.m_sector(16, 20, 13, 20, 160), (80, 200, 90, 200))
    c.paint(c.m_sector(16, 20, 13, 160, 200), (230, 80, 70, 200))
    c.paint(c.m_sector(16, 20, 13, 340, 20), (230, 80, 70, 200))
    c.circle(16, 20, 13, line=INK, width=1)
    c.circle(16, 20, 3, fill=YELLOW, line=INK, width=1)


def cut_fill(c):
    # earth cut and filled to a level
    c.poly([(2, 28), (2, 14), (9, 7), (16, 14), (16, 28)], fill=(170, 120, 70), line=INK, width=1)
    c.poly([(16, 28), (16, 20), (24, 26), (30, 19), (30, 28)], fill=(170, 120, 70), line=INK, width=1)
    c.dashes([(1, 17), (31, 17)], BLUE, 1.8, 3, 1.5)
    c.arrow(9, 10, 9, 16, RED, 1.8, 4)
    c.arrow(24, 25, 24, 18.5, GREEN, 1.8, 4)


def visibility(c):
    # a line of sight from an eye: seen part green, hidden part red
    terrain(c, 27)
    c.line([(4, 8), (17, 15)], GREEN, 2.2)
    c.dashes([(17, 15), (29, 22)], RED, 2.2, 2.5, 1.5)
    eye(c, 7, 7, 6, 3.6)
    c.circle(29, 22, 2, fill=RED, line=INK, width=1)


def submerge(c):
    # a flood: water up to the houses' walls
    building(c, 5, 6, 15, 28)
    building(c, 18, 12, 27, 28)
    c.rect(1, 19, 31, 31, fill=(40, 130, 230, 190))
    for x in (4, 13, 22):
        c.arc(x + 2.5, 21, 2.5, 200, 340, WHITE, 1.2)


def add_bookmark(c):
    c.poly([(7, 3), (23, 3), (23, 29), (15, 22), (7, 29)], fill=RED, line=INK, width=1.2)
    badge_plus(c, 24, 23, 6)


def bookmark_manager(c):
    c.rect(3, 6, 25, 29, fill=WHITE, line=INK, width=1.2, radius=1.5)
    for y in (11, 17, 23):
        c.poly([(6, y - 3), (10, y - 3), (10, y + 2), (8, y), (6, y + 2)], fill=RED)
        c.line([(13, y), (22, y)], GREY, 1.6)
    gear(c, 25, 9, 6, ORANGE, 7)


def viewport_bookmark(c):
    # the saved views: small pictures of places with a bookmark
    for x, y in ((3, 5), (17, 5), (3, 18), (17, 18)):
        c.rect(x, y, x + 12, y + 9, fill=SKY, line=INK, width=1)
        c.poly([(x, y + 9), (x + 4, y + 5), (x + 7, y + 7), (x + 12, y + 3), (x + 12, y + 9)], fill=LAND)
    c.poly([(24, 14), (30, 14), (30, 30), (27, 26), (24, 30)], fill=RED, line=INK, width=1)


def move(dx, dy):
    def draw(c):
        c.circle(16, 16, 13, fill=(230, 238, 248), line=BLUE, width=1.5)
        c.arrow(16 - dx * 8, 16 - dy * 8, 16 + dx * 10, 16 + dy * 10, BLUE, 4, 10)
    return draw


save_all({"buffer.png": buffer_, "eyeMark.png": eye_mark, "locationModelByName.png": location_by_name,
          "modelAdjustment.png": model_adjustment, "queryModelInfo.png": query_model, "poumian.png": profile,
          "delModel.png": del_model, "fixedPointView.png": fixed_point,
          "heightControlAnalysis.png": height_control, "hideModel.png": hide_model, "unhideModel.png": unhide_model,
          "sightScopeAnalysis.png": sight_scope, "TWF.png": cut_fill, "vilibilityAnalisis.png": visibility,
          "subMerge.png": submerge, "add3DBookmark.png": add_bookmark, "bookmarkManager.png": bookmark_manager,
          "viewportBookmark.png": viewport_bookmark, "frontMove.png": move(0, -1), "backMove.png": move(0, 1),
          "leftMove.png": move(-1, 0), "rightMove.png": move(1, 0)})
