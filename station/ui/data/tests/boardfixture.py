#!/usr/bin/python3
"""Board images for the calibration page tests, and a NumPy reference.

bands DIR --prefix P --size WxH --dn D|random --cal A0,A1,A2 --poly V0,..,V6
      [--centre X,Y] [--black B] [--exposure T] [--gain G] [--skip-meta K]
    four single-band UInt16 TIFFs P555nm.tif .. P840nm.tif with the camera's
    calibration metadata (exiv2); --skip-meta K leaves band K without XMP.
mean FILE LEFT TOP RIGHT BOTTOM
    the board radiance of one band over the inclusive rectangle, from the
    file's own metadata, in NumPy; printed with 17 significant digits.
"""
import argparse
import os
import subprocess
import sys

import numpy as np
from osgeo import gdal

gdal.UseExceptions()

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "processing", "tests"))
from procfixture import NS, write_metadata  # noqa: E402

BANDS = ["555nm", "660nm", "720nm", "840nm"]


def floats(text):
    return [float(v) for v in text.split(",")]


def bands(a):
    os.makedirs(a.dir, exist_ok=True)
    w, h = (int(v) for v in a.size.split("x"))
    rng = np.random.default_rng(7)
    for k, tag in enumerate(BANDS):
        path = os.path.join(a.dir, "%s%s.tif" % (a.prefix, tag))
        if a.dn == "random":
            data = rng.integers(a.black + 200, a.black + 20000, size=(h, w), dtype=np.uint16)
        else:
            data = np.full((h, w), int(a.dn), dtype=np.uint16)
        ds = gdal.GetDriverByName("GTiff").Create(path, w, h, 1, gdal.GDT_UInt16)
        ds.GetRasterBand(1).WriteArray(data)
        ds = None
        if k == a.skip_meta:
            continue
        centre = floats(a.centre) if a.centre else [w / 2.0, h / 2.0]
        write_metadata(path, {"make": "Kalmor", "cal": floats(a.cal), "poly": floats(a.poly), "centre": centre,
                              "exposure": a.exposure, "gain": a.gain, "black": a.black, "focal": "55/10"})


def xmp(path, key):
    out = subprocess.run(["exiv2", "-q", "-K", key, "-Pv", path], capture_output=True, text=True).stdout
    return out.strip()


def calibration(path):
    """The calibration numbers of one band image, from its own metadata."""
    cal = floats(xmp(path, "Xmp.KALMOR.RadiometricCalibration_NM"))
    return {"cal": cal, "poly": floats(xmp(path, "Xmp.Camera.VignettingPolynomial_NM")),
            "centre": floats(xmp(path, "Xmp.Camera.VignettingCenter_NM")),
            "f": float(xmp(path, "Xmp.Camera.IrradianceExposureTime")) * cal[1] * 1000.0
            * float(xmp(path, "Xmp.Camera.IrradianceGain")) + cal[2],
            "black": int(xmp(path, "Exif.Image.BlackLevel"))}


def board_mean(path, c, left, top, right, bottom):
    """Mean corrected radiance over the inclusive rectangle."""
    ds = gdal.Open(path)
    dn = ds.GetRasterBand(1).ReadAsArray(left, top, right - left + 1, bottom - top + 1).astype(np.int64)
    ys, xs = np.mgrid[top:bottom + 1, left:right + 1]
    r = np.sqrt((ys + 1 - c["centre"][1]) ** 2 + (xs + 1 - c["centre"][0]) ** 2)
    p = c["poly"]
    poly = p[0] + p[1] * r + p[2] * r * r + p[3] * r ** 3 + p[4] * r ** 4 + p[5] * r ** 5 + p[6] * r ** 6
    table = (1.0 / poly) * c["cal"][0]
    return ((dn - c["black"]) / (c["f"] * table)).mean()


def mean(a):
    print("%.17g" % board_mean(a.file, calibration(a.file), a.left, a.top, a.right, a.bottom))


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    b = sub.add_parser("bands")
    b.add_argument("dir")
    b.add_argument("--prefix", default="IMG_0001_")
    b.add_argument("--size", default="1080x1280")
    b.add_argument("--dn", default="1000")
    b.add_argument("--cal", default="2,0.001,0")
    b.add_argument("--poly", default="1,0,0,0,0,0,0")
    b.add_argument("--centre", default="")
    b.add_argument("--black", type=int, default=0)
    b.add_argument("--exposure", type=float, default=1.0)
    b.add_argument("--gain", type=float, default=1.0)
    b.add_argument("--skip-meta", type=int, default=-1)
    m = sub.add_parser("mean")
    m.add_argument("file")
    for n in ("left", "top", "right", "bottom"):
        m.add_argument(n, type=int)
    a = ap.parse_args()
    bands(a) if a.cmd == "bands" else mean(a)


if __name__ == "__main__":
    main()
