"""Small drawing kit for the tool buttons' pictures: shapes filled or stroked
on a 32 x 32 canvas with 4 x 4 samples a pixel (smooth edges), written as
RGBA PNG with the standard library. The plug-ins' images/make_images.py
scripts draw their pictures with it; run one from its folder:

    /usr/bin/python3 make_images.py

Coordinates are pixels of the picture, (0, 0) the top left corner. Colours
are (r, g, b) or (r, g, b, a) tuples; the palette below keeps the pictures
of one family alike.
"""
import math
import struct
import zlib

import numpy as np

SS = 4  # samples a pixel, each way

# palette
INK = (40, 52, 70)
WHITE = (255, 255, 255)
PAPER = (246, 246, 240)
GREY = (150, 158, 168)
LIGHT = (212, 218, 226)
BLUE = (38, 120, 214)
SKY = (120, 190, 245)
SEA = (40, 110, 190)
LAND = (92, 176, 92)
GREEN = (46, 160, 70)
DARKGREEN = (30, 110, 50)
RED = (214, 52, 48)
ORANGE = (240, 140, 30)
YELLOW = (250, 204, 40)
BROWN = (150, 98, 52)
PURPLE = (132, 82, 190)
TEAL = (20, 160, 160)
STEEL = (96, 110, 128)


class Canvas:
    def __init__(self, width=32, height=32):
        self.w, self.h = width, height
        self.rgba = np.zeros((height * SS, width * SS, 4), np.float64)
        ys, xs = np.mgrid[0:height * SS, 0:width * SS]
        self.x = (xs + 0.5) / SS
        self.y = (ys + 0.5) / SS

    # -- painting a coverage mask
    def paint(self, mask, colour):
        c = np.array(colour[:3], np.float64) / 255.0
        a = (colour[3] / 255.0 if len(colour) > 3 else 1.0) * mask.astype(np.float64)
        dst = self.rgba
        out_a = a + dst[..., 3] * (1 - a)
        safe = np.where(out_a > 0, out_a, 1)
        for i in range(3):
            dst[..., i] = (c[i] * a + dst[..., i] * dst[..., 3] * (1 - a)) / safe
        dst[..., 3] = out_a

    # -- masks
    def m_circle(self, cx, cy, r):
        return (self.x - cx) ** 2 + (self.y - cy) ** 2 <= r * r

    def m_ellipse(self, cx, cy, rx, ry):
        return ((self.x - cx) / rx) ** 2 + ((self.y - cy) / ry) ** 2 <= 1

    def m_rect(self, x0, y0, x1, y1, radius=0.0):
        if radius <= 0:
            return (self.x >= x0) & (self.x <= x1) & (self.y >= y0) & (self.y <= y1)
        qx = np.maximum(np.abs(self.x - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius), 0)
        qy = np.maximum(np.abs(self.y - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius), 0)
        return qx * qx + qy * qy <= radius * radius

    def m_poly(self, points):
        """Even-odd fill of a closed polygon."""
        inside = np.zeros(self.x.shape, bool)
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if ay == by:
                continue
            crosses = (self.y >= min(ay, by)) & (self.y < max(ay, by))
            xi = ax + (self.y - ay) * (bx - ax) / (by - ay)
            inside ^= crosses & (self.x < xi)
        return inside

    def m_segment(self, ax, ay, bx, by, width):
        px, py = bx - ax, by - ay
        ll = px * px + py * py
        t = np.clip(((self.x - ax) * px + (self.y - ay) * py) / ll, 0, 1) if ll else 0
        d = np.hypot(self.x - (ax + t * px), self.y - (ay + t * py))
        return d <= width / 2

    def m_polyline(self, points, width, closed=False):
        mask = np.zeros(self.x.shape, bool)
        pts = list(points) + ([points[0]] if closed else [])
        for (ax, ay), (bx, by) in zip(pts, pts[1:]):
            mask |= self.m_segment(ax, ay, bx, by, width)
        return mask

    def m_ring(self, cx, cy, r, width):
        d = np.hypot(self.x - cx, self.y - cy)
        return np.abs(d - r) <= width / 2

    def m_arc(self, cx, cy, r, a0, a1, width):
        """Arc from angle a0 to a1 (degrees, counter-clockwise, 0 = east, y up)."""
        ang = np.degrees(np.arctan2(-(self.y - cy), self.x - cx)) % 360
        a0 %= 360
        span = (a1 - a0) % 360 or 360
        within = (ang - a0) % 360 <= span
        return self.m_ring(cx, cy, r, width) & within

    def m_sector(self, cx, cy, r, a0, a1):
        ang = np.degrees(np.arctan2(-(self.y - cy), self.x - cx)) % 360
        span = (a1 - a0) % 360 or 360
        return self.m_circle(cx, cy, r) & ((ang - a0 % 360) % 360 <= span)

    # -- shapes
    def circle(self, cx, cy, r, fill=None, line=None, width=1.5):
        if fill:
            self.paint(self.m_circle(cx, cy, r), fill)
        if line:
            self.paint(self.m_ring(cx, cy, r, width), line)

    def ellipse(self, cx, cy, rx, ry, fill=None, line=None, width=1.5):
        if fill:
            self.paint(self.m_ellipse(cx, cy, rx, ry), fill)
        if line:
            outer = self.m_ellipse(cx, cy, rx + width / 2, ry + width / 2)
            inner = self.m_ellipse(cx, cy, max(rx - width / 2, 0.01), max(ry - width / 2, 0.01))
            self.paint(outer & ~inner, line)

    def rect(self, x0, y0, x1, y1, fill=None, line=None, width=1.5, radius=0.0):
        if fill:
            self.paint(self.m_rect(x0, y0, x1, y1, radius), fill)
        if line:
            h = width / 2
            outer = self.m_rect(x0 - h, y0 - h, x1 + h, y1 + h, radius + h if radius else 0)
            inner = self.m_rect(x0 + h, y0 + h, x1 - h, y1 - h, max(radius - h, 0))
            self.paint(outer & ~inner, line)

    def poly(self, points, fill=None, line=None, width=1.5):
        if fill:
            self.paint(self.m_poly(points), fill)
        if line:
            self.paint(self.m_polyline(points, width, closed=True), line)

    def line(self, points, colour, width=2.0, closed=False):
        self.paint(self.m_polyline(points, width, closed), colour)

    def arc(self, cx, cy, r, a0, a1, colour, width=2.0):
        self.paint(self.m_arc(cx, cy, r, a0, a1, width), colour)

    def dashes(self, points, colour, width=1.5, dash=3.0, gap=2.0):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            length = math.hypot(bx - ax, by - ay)
            s = 0.0
            while s < length:
                e = min(s + dash, length)
                self.line([(ax + (bx - ax) * s / length, ay + (by - ay) * s / length),
                           (ax + (bx - ax) * e / length, ay + (by - ay) * e / length)], colour, width)
                s = e + gap

    def arrow(self, ax, ay, bx, by, colour, width=2.5, head=5.0):
        """A line from a to b with a filled head at b."""
        ang = math.atan2(by - ay, bx - ax)
        bx2, by2 = bx - head * 0.8 * math.cos(ang), by - head * 0.8 * math.sin(ang)
        self.line([(ax, ay), (bx2, by2)], colour, width)
        left = (bx - head * math.cos(ang - 0.5), by - head * math.sin(ang - 0.5))
        right = (bx - head * math.cos(ang + 0.5), by - head * math.sin(ang + 0.5))
        self.poly([(bx, by), left, right], fill=colour)

    # -- output
    def save(self, path):
        h, w = self.h, self.w
        block = self.rgba.reshape(h, SS, w, SS, 4)
        alpha = block[..., 3].mean(axis=(1, 3))
        colour = (block[..., :3] * block[..., 3:4]).sum(axis=(1, 3)) / np.maximum(
            block[..., 3:4].sum(axis=(1, 3)), 1e-9)
        out = np.dstack([colour, alpha[..., None]])
        pixels = np.clip(np.rint(out * 255), 0, 255).astype(np.uint8)
        raw = b"".join(b"\x00" + pixels[y].tobytes() for y in range(h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                    + chunk(b"IEND", b""))


# ---------------------------------------------------------------- motifs
# Pieces several families share; each takes the canvas and a place.

def globe(c, cx=16, cy=16, r=12):
    c.circle(cx, cy, r, fill=SEA)
    c.paint(c.m_circle(cx, cy, r) & c.m_poly([(cx - r, cy - 2), (cx - 3, cy - r), (cx + 2, cy - 5),
                                              (cx - 1, cy + 3), (cx - 6, cy + r)]), LAND)
    c.paint(c.m_circle(cx, cy, r) & c.m_poly([(cx + 4, cy + 1), (cx + r, cy - 3), (cx + r, cy + 6),
                                              (cx + 5, cy + r)]), LAND)
    c.ellipse(cx, cy, r * 0.45, r, line=(255, 255, 255, 150), width=0.8)
    c.line([(cx - r, cy), (cx + r, cy)], (255, 255, 255, 150), 0.8)
    c.circle(cx, cy, r, line=INK, width=1.2)


def magnifier(c, cx=13, cy=13, r=8, glass=(210, 235, 255)):
    c.line([(cx + r * 0.7, cy + r * 0.7), (cx + r * 1.75, cy + r * 1.75)], BROWN, 4)
    c.circle(cx, cy, r, fill=glass, line=INK, width=2.2)
    c.arc(cx, cy, r * 0.6, 100, 170, WHITE, 1.5)


def badge_plus(c, cx=25, cy=25, r=6, colour=GREEN):
    c.circle(cx, cy, r, fill=colour, line=WHITE, width=1.2)
    c.line([(cx - r * 0.55, cy), (cx + r * 0.55, cy)], WHITE, 2)
    c.line([(cx, cy - r * 0.55), (cx, cy + r * 0.55)], WHITE, 2)


def badge_minus(c, cx=25, cy=25, r=6, colour=RED):
    c.circle(cx, cy, r, fill=colour, line=WHITE, width=1.2)
    c.line([(cx - r * 0.55, cy), (cx + r * 0.55, cy)], WHITE, 2)


def badge_cross(c, cx=25, cy=25, r=6, colour=RED):
    c.circle(cx, cy, r, fill=colour, line=WHITE, width=1.2)
    d = r * 0.45
    c.line([(cx - d, cy - d), (cx + d, cy + d)], WHITE, 2)
    c.line([(cx - d, cy + d), (cx + d, cy - d)], WHITE, 2)


def badge_check(c, cx=25, cy=25, r=6, colour=GREEN):
    c.circle(cx, cy, r, fill=colour, line=WHITE, width=1.2)
    c.line([(cx - r * 0.5, cy), (cx - r * 0.1, cy + r * 0.45), (cx + r * 0.55, cy - r * 0.4)], WHITE, 2)


def pencil(c, ax=8, ay=26, bx=26, by=8, body=ORANGE):
    """A pencil with its point at a."""
    ang = math.atan2(by - ay, bx - ax)
    nx, ny = -math.sin(ang) * 2.6, math.cos(ang) * 2.6
    tip = 5.0
    tx, ty = ax + tip * math.cos(ang), ay + tip * math.sin(ang)
    c.poly([(tx + nx, ty + ny), (bx + nx, by + ny), (bx - nx, by - ny), (tx - nx, ty - ny)], fill=body, line=INK,
           width=1)
    c.poly([(ax, ay), (tx + nx, ty + ny), (tx - nx, ty - ny)], fill=(240, 210, 160), line=INK, width=1)
    c.circle(ax + 0.8 * math.cos(ang), ay + 0.8 * math.sin(ang), 1.0, fill=INK)


def person(c, cx=16, cy=16, s=1.0, colour=BLUE):
    c.circle(cx, cy - 6 * s, 4.5 * s, fill=(250, 210, 170), line=INK, width=1)
    c.paint(c.m_ellipse(cx, cy + 9 * s, 9 * s, 8 * s) & (c.y <= cy + 11 * s), colour)
    c.paint(c.m_ellipse(cx, cy + 9 * s, 9 * s, 8 * s) & (c.y <= cy + 11 * s) & ~c.m_ellipse(cx, cy + 9 * s, 8 * s,
                                                                                            7 * s), INK)


def document(c, x0=7, y0=4, x1=24, y1=28, fold=6, lines=True):
    c.poly([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], fill=PAPER, line=INK, width=1.3)
    c.poly([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], fill=LIGHT, line=INK, width=1)
    if lines:
        for i, yy in enumerate(range(int(y0 + fold + 3), int(y1 - 2), 4)):
            c.line([(x0 + 3, yy), (x1 - 3 - (i % 2) * 3, yy)], GREY, 1.4)


def database(c, cx=14, top=6, bottom=26, rx=9, ry=3.5, colour=(90, 140, 200)):
    c.rect(cx - rx, top, cx + rx, bottom, fill=colour)
    c.ellipse(cx, bottom, rx, ry, fill=colour)
    for yy in (top + (bottom - top) / 3, top + 2 * (bottom - top) / 3, bottom):
        rim = c.m_ellipse(cx, yy, rx + 0.6, ry + 0.6) & ~c.m_ellipse(cx, yy, rx - 0.6, ry - 0.6) & (c.y > yy)
        c.paint(rim, INK)
    c.line([(cx - rx, top), (cx - rx, bottom)], INK, 1.2)
    c.line([(cx + rx, top), (cx + rx, bottom)], INK, 1.2)
    c.ellipse(cx, top, rx, ry, fill=(170, 205, 240), line=INK, width=1.2)


def gear(c, cx=16, cy=16, r=10, colour=STEEL, teeth=8):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        rr = r if (i % 4) in (0, 1) else r * 0.75
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    c.poly(pts, fill=colour, line=INK, width=1)
    c.circle(cx, cy, r * 0.32, fill=WHITE, line=INK, width=1)


def pin(c, cx=16, tipy=28, r=7, colour=RED):
    """A map pin whose point stands at (cx, tipy)."""
    cy = tipy - r * 2.1
    c.poly([(cx - r * 0.8, cy + r * 0.55), (cx, tipy), (cx + r * 0.8, cy + r * 0.55)], fill=colour)
    c.circle(cx, cy, r, fill=colour)
    c.paint(c.m_circle(cx, cy, r) ^ c.m_circle(cx, cy, r - 1), INK)
    c.circle(cx, cy, r * 0.38, fill=WHITE)


def plane(c, cx=16, cy=16, s=1.0, colour=BLUE, angle=-45):
    """An aircraft seen from above, nose towards `angle` degrees (0 = east, y up)."""
    shape = [(0, -13), (1.6, -10), (1.6, -4), (12, 3), (12, 5.5), (1.6, 1.5), (1.4, 8), (5, 11), (5, 13),
             (0, 11.8), (-5, 13), (-5, 11), (-1.4, 8), (-1.6, 1.5), (-12, 5.5), (-12, 3), (-1.6, -4),
             (-1.6, -10)]
    a = math.radians(angle - 90)
    ca, sa = math.cos(a), math.sin(a)
    pts = [(cx + s * (x * ca - y * sa), cy - s * (x * sa + y * ca)) for x, y in shape]
    pts = [(cx + (px - cx), cy - (py - cy)) for px, py in pts]
    c.poly(pts, fill=colour, line=INK, width=0.9)


def house(c, x0=6, y0=14, x1=26, y1=28, wall=(240, 220, 180), roof=RED):
    c.rect(x0 + 2, y0, x1 - 2, y1, fill=wall, line=INK, width=1.2)
    c.poly([(x0, y0 + 1), ((x0 + x1) / 2, y0 - 9), (x1, y0 + 1)], fill=roof, line=INK, width=1.2)
    c.rect((x0 + x1) / 2 - 2.5, y1 - 8, (x0 + x1) / 2 + 2.5, y1, fill=BROWN)


def cloud(c, cx=16, cy=14, s=1.0, colour=(236, 240, 246), line=GREY):
    m = (c.m_circle(cx - 6 * s, cy + 2 * s, 5 * s) | c.m_circle(cx, cy - 2 * s, 7 * s)
         | c.m_circle(cx + 7 * s, cy + 2 * s, 5 * s) | c.m_rect(cx - 6 * s, cy + 1 * s, cx + 7 * s, cy + 7 * s))
    edge = m & ~(c.m_circle(cx - 6 * s, cy + 2 * s, 4 * s) | c.m_circle(cx, cy - 2 * s, 6 * s)
                 | c.m_circle(cx + 7 * s, cy + 2 * s, 4 * s) | c.m_rect(cx - 6 * s, cy + 1 * s, cx + 7 * s,
                                                                        cy + 6 * s))
    c.paint(m, colour)
    c.paint(edge, line)


def terrain(c, y=26, colour=LAND):
    """Hills along the bottom."""
    c.poly([(1, 31), (1, y), (8, y - 8), (13, y - 3), (20, y - 11), (31, y - 1), (31, 31)], fill=colour, line=DARKGREEN,
           width=1)


def folder(c, x0=4, y0=8, x1=28, y1=26, colour=YELLOW):
    c.poly([(x0, y0), (x0 + 8, y0), (x0 + 10, y0 + 3), (x1, y0 + 3), (x1, y1), (x0, y1)], fill=colour, line=INK,
           width=1.2)
    c.line([(x0, y0 + 6), (x1, y0 + 6)], (200, 150, 20), 1)


def table(c, x0=5, y0=6, x1=27, y1=26, head=BLUE, rows=3, cols=3):
    c.rect(x0, y0, x1, y1, fill=WHITE, line=INK, width=1.2)
    hh = (y1 - y0) / (rows + 1)
    c.rect(x0, y0, x1, y0 + hh, fill=head)
    for i in range(1, rows + 1):
        c.line([(x0, y0 + i * hh), (x1, y0 + i * hh)], GREY, 1)
    for j in range(1, cols):
        xx = x0 + j * (x1 - x0) / cols
        c.line([(xx, y0), (xx, y1)], GREY, 1)
    c.rect(x0, y0, x1, y1, line=INK, width=1.2)


def save_all(pictures, folder_path="."):
    """pictures: {file name: function(canvas)}; each is drawn and written."""
    import os
    for name, draw in pictures.items():
        size = getattr(draw, "size", (32, 32))
        c = Canvas(*size)
        draw(c)
        c.save(os.path.join(folder_path, name))


def read_png(path):
    """Reads back an 8-bit RGBA PNG as this kit writes it (filter 0 rows)."""
    data = open(path, "rb").read()
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    rows = [np.frombuffer(raw[y * (w * 4 + 1) + 1:(y + 1) * (w * 4 + 1)], np.uint8).reshape(w, 4) for y in range(h)]
    return np.stack(rows)


def contact_sheet(paths, out, scale=3, columns=8):
    """The pictures side by side on a button grey, enlarged: for looking at them."""
    cell = 34 * scale
    rows = (len(paths) + columns - 1) // columns
    sheet = np.full((rows * cell, columns * cell, 3), 236, np.float64)
    for i, path in enumerate(paths):
        img = read_png(path).astype(np.float64) / 255
        big = img.repeat(scale, 0).repeat(scale, 1)
        y0, x0 = (i // columns) * cell + scale, (i % columns) * cell + scale
        hh, ww = big.shape[:2]
        area = sheet[y0:y0 + hh, x0:x0 + ww]
        a = big[..., 3:4]
        area[:] = big[..., :3] * 255 * a + area * (1 - a)
    h, w = sheet.shape[:2]
    pixels = np.clip(sheet, 0, 255).astype(np.uint8)
    raw = b"".join(b"\x00" + pixels[y].tobytes() for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    import sys
    # iconkit.py <sheet.png> <picture.png>...: a contact sheet of pictures
    contact_sheet(sys.argv[2:], sys.argv[1])
