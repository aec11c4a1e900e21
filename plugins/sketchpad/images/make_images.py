#!/usr/bin/python3
"""Draws Sketchpad's tool pictures (32 x 32 RGBA) with the shared kit in
scripts/pictures. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../scripts/pictures"))
from iconkit import *  # noqa: E402,F401,F403


PLOT = (230, 60, 50)        # plotted symbols
PLOT_FILL = (240, 90, 70, 120)


def vertex(c, x, y, colour=BLUE):
    c.rect(x - 2, y - 2, x + 2, y + 2, fill=WHITE, line=colour, width=1.2)


def ruler(c, ax, ay, bx, by, width=6):
    # a yellow ruler from a to b with its ticks
    ang = math.atan2(by - ay, bx - ax)
    nx, ny = -math.sin(ang) * width / 2, math.cos(ang) * width / 2
    c.poly([(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)], fill=YELLOW, line=INK,
           width=1)
    length = math.hypot(bx - ax, by - ay)
    for i in range(1, int(length / 3)):
        t = i * 3 / length
        x, y = ax + (bx - ax) * t + nx, ay + (by - ay) * t + ny
        k = 0.45 if i % 2 else 0.8
        c.line([(x, y), (x - nx * k * 2 / 1.0 * 0.5, y - ny * k * 2 * 0.5)], INK, 0.8)


def point(c):
    c.circle(16, 16, 7, fill=PLOT, line=INK, width=1.4)
    c.circle(16, 16, 2.5, fill=WHITE)


def line(c):
    pts = [(4, 24), (12, 10), (20, 20), (28, 7)]
    c.line(pts, PLOT, 2.4)
    for x, y in pts:
        vertex(c, x, y)


def circle(c):
    c.circle(16, 16, 11, fill=PLOT_FILL, line=PLOT, width=2.2)
    c.line([(16, 16), (27, 16)], BLUE, 1.4)
    c.circle(16, 16, 2, fill=BLUE)


def poly(c):
    pts = [(4, 12), (15, 4), (28, 11), (24, 27), (8, 25)]
    c.poly(pts, fill=PLOT_FILL, line=PLOT, width=2)
    for x, y in pts:
        vertex(c, x, y)


def horizontal_distance(c):
    # the straight distance between two points
    ruler(c, 3, 24, 29, 24)
    c.circle(5, 12, 2.6, fill=PLOT, line=INK, width=1)
    c.circle(27, 12, 2.6, fill=PLOT, line=INK, width=1)
    c.line([(8, 12), (24, 12)], BLUE, 1.6)
    c.arrow(14, 12, 8, 12, BLUE, 1.6, 4)
    c.arrow(18, 12, 24, 12, BLUE, 1.6, 4)


def space_distance(c):
    # the distance through space between two points at different heights
    ruler(c, 3, 28, 29, 28, 5)
    c.circle(5, 21, 2.6, fill=PLOT, line=INK, width=1)
    c.circle(27, 5, 2.6, fill=PLOT, line=INK, width=1)
    c.dashes([(27, 8), (27, 24)], GREY, 1.2, 2, 1.5)
    c.arrow(7.5, 19.5, 24.5, 6.5, BLUE, 1.8, 4.5)


def ground_distance(c):
    # the distance along the ground
    terrain(c, 26)
    pts = [(3, 24), (8, 16), (13, 21), (20, 13), (28, 22)]
    c.line(pts, PLOT, 2)
    ruler(c, 4, 6, 28, 6, 5)


def vertical_distance(c):
    # the height difference
    c.rect(3, 27, 29, 29, fill=GREY)
    c.circle(8, 24, 2.6, fill=PLOT, line=INK, width=1)
    c.circle(24, 6, 2.6, fill=PLOT, line=INK, width=1)
    c.dashes([(10, 24), (24, 24)], GREY, 1.2, 2, 1.5)
    c.arrow(24, 15, 24, 9, BLUE, 2, 4.5)
    c.arrow(24, 15, 24, 22, BLUE, 2, 4.5)
    ruler(c, 14, 25, 14, 5, 5)


def plane_area(c):
    # the area of a polygon: a filled field with a square-metre mark
    pts = [(3, 10), (14, 4), (28, 9), (25, 27), (6, 24)]
    c.poly(pts, fill=(90, 180, 240, 170), line=BLUE, width=1.8)
    c.rect(11, 12, 19, 20, line=INK, width=1.4)
    c.line([(21, 11), (23, 11)], INK, 1)
    for x, y in pts:
        vertex(c, x, y, BLUE)


def angle(c):
    # an angle between two lines
    c.line([(5, 27), (28, 27)], INK, 2)
    c.line([(5, 27), (24, 6)], INK, 2)
    c.paint(c.m_sector(5, 27, 14, 0, 48), (250, 190, 60, 200))
    c.arc(5, 27, 14, 0, 48, PLOT, 1.8)
    c.circle(5, 27, 2, fill=PLOT)


def plot_arrow(c, pts, fill=PLOT_FILL, line=PLOT):
    c.poly(pts, fill=fill, line=line, width=1.6)


def straight_arrow(c):
    plot_arrow(c, [(3, 13), (19, 13), (19, 7), (30, 16), (19, 25), (19, 19), (3, 19)])


def diagonal_arrow(c):
    plot_arrow(c, [(4, 25), (18, 11), (14, 7), (28, 4), (25, 18), (21, 14), (7, 28)])


def double_arrow(c):
    plot_arrow(c, [(2, 28), (6, 14), (4, 13), (9, 5), (13, 14), (10, 14), (10, 20), (18, 20), (18, 14), (15, 14),
                   (21, 5), (26, 13), (23, 14), (27, 28)])


def gathering(c):
    # an assembly area: a rounded blob with a dashed rim
    c.paint(c.m_ellipse(16, 17, 13, 10) | c.m_ellipse(11, 12, 8, 6), (250, 150, 60, 140))
    c.paint((c.m_ellipse(16, 17, 13, 10) | c.m_ellipse(11, 12, 8, 6))
            & ~(c.m_ellipse(16, 17, 11.6, 8.6) | c.m_ellipse(11, 12, 6.6, 4.6)), PLOT)
    for x, y in ((11, 17), (17, 13), (20, 20)):
        c.circle(x, y, 1.8, fill=BLUE)


def lune(c):
    # a bow-shaped area: an arc closed by its chord
    c.paint(c.m_circle(16, 22, 13) & (c.y <= 18), PLOT_FILL)
    c.arc(16, 22, 13, 18, 162, PLOT, 2.2)
    c.line([(3.6, 18), (28.4, 18)], PLOT, 2.2)


def parallel_search(c):
    # a search area swept in parallel lanes
    c.rect(3, 4, 29, 28, fill=(255, 235, 200), line=INK, width=1.2)
    pts = [(6, 8), (26, 8), (26, 14), (6, 14), (6, 20), (26, 20), (26, 25)]
    c.line(pts, PLOT, 1.8)
    c.arrow(26, 21, 26, 26, PLOT, 1.8, 4)


def sector_search(c):
    # a search area swept in sectors from a point
    c.paint(c.m_sector(6, 26, 23, 0, 75), (255, 235, 200))
    c.arc(6, 26, 23, 0, 75, INK, 1.2)
    c.line([(6, 26), (29, 26)], INK, 1.2)
    c.line([(6, 26), (12, 3.8)], INK, 1.2)
    for a in (20, 40, 60):
        r = math.radians(a)
        c.line([(6, 26), (6 + 21 * math.cos(r), 26 - 21 * math.sin(r))], PLOT, 1.6)
    c.circle(6, 26, 2.4, fill=BLUE)


def box(c, x, y, s, top=(250, 200, 120), side=(200, 140, 60), front=(230, 170, 90)):
    c.poly([(x, y + s * 0.35), (x + s * 0.5, y), (x + s, y + s * 0.35), (x + s * 0.5, y + s * 0.7)], fill=top,
           line=INK, width=1)
    c.poly([(x, y + s * 0.35), (x + s * 0.5, y + s * 0.7), (x + s * 0.5, y + s * 1.3), (x, y + s * 0.95)],
           fill=front, line=INK, width=1)
    c.poly([(x + s, y + s * 0.35), (x + s * 0.5, y + s * 0.7), (x + s * 0.5, y + s * 1.3), (x + s, y + s * 0.95)],
           fill=side, line=INK, width=1)


def simple_model(c):
    box(c, 5, 4, 20)
    badge_plus(c, 25, 25, 6)


def add_models(c):
    box(c, 2, 10, 12, (160, 200, 240), (80, 130, 200), (120, 170, 225))
    box(c, 14, 3, 14)
    badge_plus(c, 25, 25, 6)


def add_mark(c):
    # a new label: a tag with a pencil
    c.poly([(3, 10), (9, 4), (24, 4), (24, 16), (9, 16)], fill=YELLOW, line=INK, width=1.2)
    c.circle(8.5, 10, 1.6, fill=INK)
    c.line([(12, 8), (21, 8)], INK, 1.2)
    c.line([(12, 12), (19, 12)], INK, 1.2)
    pencil(c, 12, 30, 28, 15, BLUE)


def mark(c):
    # labels opened from a folder
    folder(c, 2, 10, 28, 28)
    c.poly([(10, 4), (15, 0.5), (27, 0.5), (27, 9), (15, 9)], fill=RED, line=INK, width=1.1)
    c.circle(14.5, 4.8, 1.3, fill=WHITE)


save_all({"point.png": point, "line.png": line, "circle.png": circle, "poly.png": poly,
          "horizontalDistance.png": horizontal_distance, "spaceDistance.png": space_distance,
          "groundDistance.png": ground_distance, "verticalDistance.png": vertical_distance,
          "planeArea.png": plane_area, "ascentMeasure.png": angle, "straightArrow.png": straight_arrow,
          "diagonalArrow.png": diagonal_arrow, "doubleArrow.png": double_arrow, "gatheringPlace.png": gathering,
          "lune.png": lune, "paralleSearch.png": parallel_search, "SectorSearch.png": sector_search,
          "addSimpleModel.png": simple_model, "addmodels.png": add_models, "addmark.png": add_mark,
          "mark.png": mark})
