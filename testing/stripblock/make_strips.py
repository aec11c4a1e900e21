#!/usr/bin/python3
"""Cuts flight strips of frames from a georeferenced synthetic orthophoto,
as the strip road of a matching project holds them.

    make_strips.py OUT [--strips 3] [--frames 4] [--width 640] [--height 480]
                       [--seed 5] [--forward 0.6] [--side 0.35]
                       [--angles -2,0,1.5] [--only-strip N]

Each strip runs along the orthophoto's x axis turned by its angle (degrees,
clockwise as seen, one per strip, repeated when fewer are given);
its frames are translated along it (with a little jitter) and turned with it, so every frame is an affine image of the
orthophoto (no scale change, no tilt); frames differ slightly in gain,
offset and noise. Writes into OUT: the frames (S<strip>_<frame>.tif, 8-bit,
3 bands), strips.lst (image list), eo_strips.eo (positions: two header
lines, then "strip id X Y Z phi omega kappa"; X, Y of the frame centre),
truth.txt (one line per frame: file name and the nine numbers of the matrix
that maps orthophoto pixels to frame pixels, row by row, last row 0 0 1;
pixel centres are whole numbers in both) and ortho.tif, a GeoTIFF whose
pixel centre (c, r) lies at (EAST + c GSD, NORTH - r GSD).

--only-strip N lists only strip N (1-based) in strips.lst and
eo_strips.eo; the frames of every strip are written all the same.
"""
import argparse
import os
import sys

import cv2
import numpy as np
from osgeo import gdal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "photoblock"))
from make_block import texture  # noqa: E402

GSD = 0.05
EAST, NORTH = 500000.0, 3400000.0
FLIGHT_HEIGHT = 120.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--strips", type=int, default=3)
    ap.add_argument("--frames", type=int, default=4)
    ap.add_argument("--width", type=int, default=640)
    ap.add_argument("--height", type=int, default=480)
    ap.add_argument("--seed", type=int, default=5)
    ap.add_argument("--forward", type=float, default=0.6)
    ap.add_argument("--side", type=float, default=0.35)
    ap.add_argument("--angles", default="-2,0,1.5")
    ap.add_argument("--only-strip", type=int, default=0)
    a = ap.parse_args()
    rng = np.random.default_rng(a.seed)
    os.makedirs(a.out, exist_ok=True)
    out = os.path.abspath(a.out)
    angles = [float(v) for v in a.angles.split(",")]

    w, h = a.width, a.height
    step_x = w * (1 - a.forward)
    step_y = h * (1 - a.side)
    length = step_x * (a.frames - 1)
    drift = abs(np.sin(np.radians(max(abs(v) for v in angles)))) * length
    margin = int(0.2 * max(w, h) + drift)
    ortho_w = int(w + length + 2 * margin)
    ortho_h = int(h + step_y * (a.strips - 1) + 2 * margin)
    ortho = texture(ortho_w, ortho_h, rng)
    drv = gdal.GetDriverByName("GTiff")
    ds = drv.Create(os.path.join(out, "ortho.tif"), ortho_w, ortho_h, 3, gdal.GDT_Byte)
    ds.SetGeoTransform((EAST - GSD / 2, GSD, 0.0, NORTH + GSD / 2, 0.0, -GSD))
    for b in range(3):
        ds.GetRasterBand(b + 1).WriteArray(ortho[:, :, b])
    ds = None

    rows, truth, eo = [], [], []
    pc = np.array([(w - 1) / 2.0, (h - 1) / 2.0])
    for s in range(a.strips):
        theta = np.radians(angles[s % len(angles)])
        c, sn = np.cos(theta), np.sin(theta)
        rot = np.array([[c, -sn], [sn, c]])          # frame axes in the orthophoto
        start = np.array([margin + w / 2.0, margin + h / 2.0 + s * step_y])
        for f in range(a.frames):
            jitter = rng.uniform(-1, 1, 2) * np.array([0.02 * w, 0.005 * h])
            centre = start + f * step_x * np.array([c, sn]) + jitter
            # orthophoto pixel -> frame pixel: p = R^T (o - centre) + pc
            m = np.eye(3)
            m[:2, :2] = rot.T
            m[:2, 2] = pc - rot.T @ centre
            frame = cv2.warpAffine(ortho, m[:2], (w, h), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REFLECT)
            frame = frame.astype(np.float32) * rng.uniform(0.97, 1.03) + rng.uniform(-3, 3)
            frame += rng.normal(0, 1.0, frame.shape).astype(np.float32)
            frame = np.clip(frame, 1, 255).astype(np.uint8)
            name = "S%d_%03d.tif" % (s + 1, f + 1)
            cv2.imwrite(os.path.join(out, name), frame)
            truth.append(name + " " + " ".join("%.17g" % v for v in m.ravel()))
            if a.only_strip and a.only_strip != s + 1:
                continue
            image_id = "%d%03d" % (s + 1, f + 1)
            rows.append("%s %d %s %s cam1" % (image_id, s + 1, name, os.path.join(out, name)))
            eo.append("%d %s %.4f %.4f %.3f 0 0 %.6f" % (
                s + 1, image_id, EAST + centre[0] * GSD, NORTH - centre[1] * GSD, FLIGHT_HEIGHT, np.degrees(theta)))

    strips = a.strips if not a.only_strip else 1
    with open(os.path.join(out, "strips.lst"), "w") as o:
        o.write("StripNum %d\nImageNum %d\nID Strip Name Path Camera\n" % (strips, len(rows)))
        o.write("\n".join(rows) + "\n")
    with open(os.path.join(out, "eo_strips.eo"), "w") as o:
        o.write("EO of the generated strips\nstrip id X Y Z phi omega kappa\n" + "\n".join(eo) + "\n")
    with open(os.path.join(out, "truth.txt"), "w") as o:
        o.write("\n".join(truth) + "\n")


if __name__ == "__main__":
    main()
