#!/usr/bin/python3
"""Draws Framekit's nine 48x48 RGBA images (title emblem, title bar buttons,
message box icons) with the standard library only. Run from this folder:
    /usr/bin/python3 make_images.py
"""
import math
import struct
import zlib

SIZE = 48
CYAN = (10, 231, 252)
RED = (230, 40, 40)


def write_png(path, pixels):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw(inside, colour_at):
    """inside(x, y) -> bool; colour_at(x, y) -> (r, g, b)"""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            cx, cy = x + 0.5, y + 0.5
            row.append(colour_at(cx, cy) + (255,) if inside(cx, cy) else (0, 0, 0, 0))
        rows.append(row)
    return rows


def ring(x, y, r_out, r_in):
    d = math.hypot(x - 24, y - 24)
    return r_in <= d <= r_out


def bar(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def line(x, y, ax, ay, bx, by, width):
    px, py = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * px + (y - ay) * py) / (px * px + py * py)))
    return math.hypot(x - (ax + t * px), y - (ay + t * py)) <= width / 2


def solid(colour):
    return lambda x, y: colour


shapes = {
    "min": (lambda x, y: bar(x, y, 12, 30, 36, 34), solid(CYAN)),
    "max": (lambda x, y: bar(x, y, 12, 12, 36, 36) and not bar(x, y, 15, 18, 33, 33), solid(CYAN)),
    "restore": (lambda x, y: (bar(x, y, 10, 18, 30, 38) and not bar(x, y, 13, 23, 27, 35))
                or (bar(x, y, 18, 10, 38, 30) and not bar(x, y, 18, 13, 35, 30) and not bar(x, y, 10, 18, 30, 38)),
                solid(CYAN)),
    "close": (lambda x, y: line(x, y, 13, 13, 35, 35, 4) or line(x, y, 35, 13, 13, 35, 4), solid(CYAN)),
    "information": (lambda x, y: ring(x, y, 22, 19) or bar(x, y, 22, 20, 26, 36) or math.hypot(x - 24, y - 14) <= 2.5,
                    solid(CYAN)),
    "question": (lambda x, y: ring(x, y, 22, 19)
                 or (12 * 12 >= (x - 24) ** 2 + (y - 18) ** 2 >= 8.5 * 8.5 and not (x < 24 and y > 18))
                 or bar(x, y, 22, 26, 26, 31) or math.hypot(x - 24, y - 36) <= 2.5, solid(CYAN)),
    "warning": (lambda x, y: (y >= 6 and y <= 42 and abs(x - 24) <= (y - 6) * 0.62
                              and not (y >= 10 and y <= 39 and abs(x - 24) <= (y - 10) * 0.62 - 2.5))
                or bar(x, y, 22, 17, 26, 31) or math.hypot(x - 24, y - 35) <= 2.3, solid(RED)),
    "critical": (lambda x, y: ring(x, y, 22, 19) or line(x, y, 16, 16, 32, 32, 4) or line(x, y, 32, 16, 16, 32, 4),
                 solid(RED)),
}

for name, (inside, colour) in shapes.items():
    write_png(name + ".png", draw(inside, colour))


def emblem(x, y):
    d = math.hypot(x - 24, y - 24)
    if d > 23:
        return None
    for i, c in enumerate([(255, 80, 80), (255, 210, 60), (80, 230, 120), (10, 231, 252)]):
        wave = 24 + (i - 1.5) * 6 + 4 * math.sin((x - 6) / 6.0 + i)
        if abs(y - wave) <= 1.6 and d <= 19:
            return c
    return (0, 31, 58)


write_png("windowTitle.png", [[(emblem(x + 0.5, y + 0.5) or (0, 0, 0)) + ((255,) if emblem(x + 0.5, y + 0.5) else (0,))
                                for x in range(SIZE)] for y in range(SIZE)])
