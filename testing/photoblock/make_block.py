#!/usr/bin/python3
"""Renders a block of aerial frames from a procedurally textured orthophoto
through known homographies, as a matching project would hold it.

    make_block.py OUT [--strips 3] [--frames 5] [--width 800] [--height 600]
                      [--seed 7] [--bands 3] [--forward 0.7] [--side 0.4]

Writes into OUT: the frames (S<strip>_<frame>.tif, 8-bit, 1 or 3 bands),
block.lst (image list), block.cmr (camera), eo_block.eo (positions: two
header lines, then "strip id X Y Z phi omega kappa"), truth.txt (one line
per frame: file name and the nine numbers of the homography that maps
orthophoto pixels to frame pixels, row by row; pixel centres are whole
numbers in both) and ortho.tif.

The flight runs along the orthophoto's x axis, strip after strip down its y
axis, each frame turned a few degrees, scaled by up to 5 % and slightly
tilted; frames differ in gain, offset and noise.
"""
import argparse
import os

import cv2
import numpy as np

GSD = 0.05              # metres per orthophoto pixel
EAST, NORTH = 500000.0, 3400000.0
FLIGHT_HEIGHT = 120.0
FOCAL_MM, PIXEL_UM = 8.8, 2.4


def texture(width, height, rng):
    """Fields, roads, buildings and grass: blobs and edges at every scale."""
    acc = np.zeros((height, width), np.float32)
    for sigma, weight in ((1.2, 0.6), (3.0, 1.0), (8.0, 1.0), (24.0, 1.4)):
        noise = rng.random((height, width), dtype=np.float32)
        noise = cv2.GaussianBlur(noise, (0, 0), sigma)
        noise = (noise - noise.min()) / max(1e-6, float(noise.max() - noise.min()))
        acc += weight * noise
    acc = cv2.normalize(acc, None, 30, 220, cv2.NORM_MINMAX)
    img = np.dstack([acc * 0.9 + 10, acc, acc * 0.8 + 25])
    for _ in range(width * height // 6000):   # fields and roofs
        x, y = int(rng.integers(0, width)), int(rng.integers(0, height))
        w, h = int(rng.integers(6, 60)), int(rng.integers(6, 60))
        colour = [float(c) for c in rng.integers(20, 236, 3)]
        box = ((x, y), (w, h), float(rng.uniform(0, 180)))
        pts = cv2.boxPoints(box).astype(np.int32)
        cv2.fillConvexPoly(img, pts, colour, lineType=cv2.LINE_AA)
    for _ in range(width * height // 400):     # bushes and stones
        x, y = int(rng.integers(0, width)), int(rng.integers(0, height))
        shade = float(rng.integers(20, 236))
        cv2.circle(img, (x, y), int(rng.integers(1, 5)), (shade * 0.8, shade, shade * 0.7), -1, cv2.LINE_AA)
    for _ in range(max(4, width // 300)):      # roads
        p = tuple(int(v) for v in (rng.integers(0, width), rng.integers(0, height)))
        q = tuple(int(v) for v in (rng.integers(0, width), rng.integers(0, height)))
        cv2.line(img, p, q, (200, 200, 190), int(rng.integers(3, 9)), cv2.LINE_AA)
    return np.clip(img, 0, 255).astype(np.uint8)


def frame_homography(cx, cy, w, h, angle, scale, tilt):
    """Orthophoto pixel -> frame pixel for a frame centred on (cx, cy)."""
    c, s = np.cos(angle), np.sin(angle)
    to_frame = np.array([[scale * c, scale * s, 0], [-scale * s, scale * c, 0], [0, 0, 1]])
    centre = np.array([[1, 0, -cx], [0, 1, -cy], [0, 0, 1]])
    tilt_m = np.array([[1, 0, 0], [0, 1, 0], [tilt[0], tilt[1], 1]])
    shift = np.array([[1, 0, (w - 1) / 2.0], [0, 1, (h - 1) / 2.0], [0, 0, 1]])
    hm = shift @ tilt_m @ to_frame @ centre
    return hm / hm[2, 2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--strips", type=int, default=3)
    ap.add_argument("--frames", type=int, default=5)
    ap.add_argument("--width", type=int, default=800)
    ap.add_argument("--height", type=int, default=600)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--bands", type=int, default=3, choices=(1, 3))
    ap.add_argument("--forward", type=float, default=0.7)
    ap.add_argument("--side", type=float, default=0.4)
    a = ap.parse_args()
    rng = np.random.default_rng(a.seed)
    os.makedirs(a.out, exist_ok=True)
    out = os.path.abspath(a.out)

    step_x = a.width * (1 - a.forward)
    step_y = a.height * (1 - a.side)
    margin = int(0.25 * max(a.width, a.height))
    ortho_w = int(a.width + step_x * (a.frames - 1) + 2 * margin)
    ortho_h = int(a.height + step_y * (a.strips - 1) + 2 * margin)
    ortho = texture(ortho_w, ortho_h, rng)
    cv2.imwrite(os.path.join(out, "ortho.tif"), ortho)

    rows, truth, eo = [], [], []
    for s in range(a.strips):
        for f in range(a.frames):
            cx = margin + a.width / 2.0 + f * step_x + rng.uniform(-0.03, 0.03) * a.width
            cy = margin + a.height / 2.0 + s * step_y + rng.uniform(-0.03, 0.03) * a.height
            angle = np.radians(rng.uniform(-4, 4))
            scale = rng.uniform(0.95, 1.05)
            tilt = rng.uniform(-2e-5, 2e-5, 2)
            hm = frame_homography(cx, cy, a.width, a.height, angle, scale, tilt)
            frame = cv2.warpPerspective(ortho, hm, (a.width, a.height), flags=cv2.INTER_LINEAR,
                                        borderMode=cv2.BORDER_REFLECT)
            frame = frame.astype(np.float32) * rng.uniform(0.9, 1.1) + rng.uniform(-8, 8)
            frame += rng.normal(0, 2.0, frame.shape).astype(np.float32)
            frame = np.clip(frame, 0, 255).astype(np.uint8)
            if a.bands == 1:
                frame = cv2.cvtColor(frame, cv2.COLOR_BGR2GRAY)
            name = "S%d_%03d.tif" % (s + 1, f + 1)
            cv2.imwrite(os.path.join(out, name), frame)
            image_id = "%d%03d" % (s + 1, f + 1)
            strip_id = str(s + 1)
            rows.append("%s %s %s %s cam1" % (image_id, strip_id, name, os.path.join(out, name)))
            truth.append(name + " " + " ".join("%.17g" % v for v in hm.ravel()))
            eo.append("%s %s %.3f %.3f %.3f %.6f %.6f %.6f" % (
                strip_id, image_id, EAST + cx * GSD, NORTH - cy * GSD, FLIGHT_HEIGHT, 0.0, 0.0, np.degrees(angle)))

    with open(os.path.join(out, "block.lst"), "w") as o:
        o.write("StripNum %d\nImageNum %d\nID Strip Name Path Camera\n" % (a.strips, len(rows)))
        o.write("\n".join(rows) + "\n")
    with open(os.path.join(out, "block.cmr"), "w") as o:
        o.write("begin_camera_parameters\ncamera cam1\ntype frame\nfocal %.6f\nprincipal 0 0\n"
                "principal2 0 0\nwidth %d\nheight %d\npixelx %.6f\npixely %.6f\nend 0\n"
                "end_camera_parameters\n" % (FOCAL_MM, a.width, a.height, PIXEL_UM, PIXEL_UM))
    with open(os.path.join(out, "eo_block.eo"), "w") as o:
        o.write("EO of the generated block\nstrip id X Y Z phi omega kappa\n" + "\n".join(eo) + "\n")
    with open(os.path.join(out, "truth.txt"), "w") as o:
        o.write("\n".join(truth) + "\n")


if __name__ == "__main__":
    main()
