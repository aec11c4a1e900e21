#!/usr/bin/python3
"""A station save folder for tests: ROOT/<camera>/<yyyy-MM-dd-hh-mm-ss>/ with
the four 16-bit band GeoTIFFs of one capture ("IMG_0001_555nm.tif" ..
"_840nm.tif") carrying the calibration metadata the processing workers read
(Exif and XMP, written with the exiv2 tool), and a colour JPEG "_RGB.jpg".

  make_savefolder.py ROOT [--cameras "north field,south field"] [--groups 3]
      [--start 2024-05-06-10-00-00] [--step-minutes 1440] [--width 64]
      [--height 48] [--constant DN] [--calibration C1,C2,C3] [--no-vignetting]
      [--smooth]

--constant gives every pixel of every band the count DN (hand-checkable
products); the default is a textured field with a vegetation-like right
half, whose bands the registration can match (--smooth leaves the texture
out). Prints the group folders made, one a line.
"""
import argparse
import datetime
import os
import re
import subprocess
import sys

import numpy as np
from osgeo import gdal

BANDS = ["555nm", "660nm", "720nm", "840nm"]
HERE = os.path.dirname(os.path.abspath(__file__))


def namespaces():
    """Prefix -> URI of the camera's XMP namespaces, from the reader's own header."""
    header = os.path.join(HERE, "..", "..", "station", "processing", "include", "skylookprocessing", "cameraxmp.h")
    text = open(header, encoding="utf-8").read()
    prefixes = dict(re.findall(r'k(\w+)Prefix\[\] = "([^"]+)"', text))
    uris = dict(re.findall(r'k(\w+)Ns\[\] = "([^"]+)"', text))
    return {prefixes[k]: uris[k] for k in prefixes}


def metadata_commands(band, width, height, a):
    cal = a.calibration or "%r,%r,%r" % (1.0 + 0.05 * band, 0.5 + 0.01 * band, 0.01 * band)
    poly = "0,0,0,0,0,0,0" if a.no_vignetting else "1.0,0.0001,2e-06,-1e-09,0.0,0.0,0.0"
    values = {
        "Exif.Image.Make": "Ascii Fernlux",
        "Exif.Image.BlackLevel": "Long %d" % (0 if a.constant else 1024 + 64 * band),
        "Exif.Photo.FocalLength": "Rational 55/10",
        "Xmp.Fernlux.RadiometricCalibration_NM": "XmpText " + cal,
        "Xmp.Camera.VignettingPolynomial_NM": "XmpText " + poly,
        "Xmp.Camera.VignettingCenter_NM": "XmpText %r,%r" % (width / 2.0, height / 2.0),
        "Xmp.Camera.IrradianceExposureTime": "XmpText %r" % (0.002 + 0.0001 * band),
        "Xmp.Camera.IrradianceGain": "XmpText %r" % (1.0 + 0.02 * band),
    }
    cmds = ["reg %s %s" % (p, u) for p, u in namespaces().items()]
    cmds += ["set %s %s" % (k, v) for k, v in values.items()]
    return cmds


def scene_texture(width, height, seed):
    """The scene's own detail, the same in the four bands of a capture: blobs
    and bars at several scales, whose corners the band registration finds
    and matches (a smooth field gives it nothing to match)."""
    rng = np.random.default_rng(1000 + seed)
    yy, xx = np.mgrid[0:height, 0:width]
    t = np.zeros((height, width))
    scale = max(1.0, min(width, height) / 48.0)
    for _ in range(int(60 * scale * scale)):
        cx, cy = rng.uniform(0, width), rng.uniform(0, height)
        r = rng.uniform(1.5, 6) * scale
        t += rng.uniform(-1, 1) * (((xx - cx) ** 2 + (yy - cy) ** 2) < r * r)
    for _ in range(int(20 * scale * scale)):
        x0, y0 = rng.integers(0, width), rng.integers(0, height)
        t[y0:y0 + rng.integers(2, 10), x0:x0 + rng.integers(2, 10)] += rng.uniform(-1, 1)
    return t


def band_counts(band, width, height, seed, a):
    if a.constant:
        return np.full((height, width), a.constant, dtype=np.uint16)
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:height, 0:width]
    v = 9000 + 2000 * band + 3000 * np.sin(xx / 9.0 + band) * np.cos(yy / 7.0)
    if not a.smooth:
        v = v + (10000 + 500 * band) * scene_texture(width, height, seed // 10)
    if band == 3:
        v = v + 11000 * (xx > width // 2)
    if band == 1:
        v = v - 3500 * (xx > width // 2)
    v = v + rng.integers(-400, 400, size=(height, width))
    return np.clip(v, 1, 65535).astype(np.uint16)


def write_capture(folder, seed, a):
    for band, tag in enumerate(BANDS):
        path = os.path.join(folder, "IMG_0001_%s.tif" % tag)
        ds = gdal.GetDriverByName("GTiff").Create(path, a.width, a.height, 1, gdal.GDT_UInt16)
        if band == 0:
            ds.SetGeoTransform([116.0, 0.05, 0.0, 39.0, 0.0, -0.05])
        ds.GetRasterBand(1).WriteArray(band_counts(band, a.width, a.height, seed * 10 + band, a))
        ds = None
        args = ["exiv2"]
        for c in metadata_commands(band, a.width, a.height, a):
            args += ["-M", c]
        subprocess.run(args + [path], check=True)
    rgb = np.zeros((3, a.height, a.width), dtype=np.uint8)
    rgb[1] = 120 + (seed * 17) % 100
    mem = gdal.GetDriverByName("MEM").Create("", a.width, a.height, 3, gdal.GDT_Byte)
    for k in range(3):
        mem.GetRasterBand(k + 1).WriteArray(rgb[k])
    gdal.GetDriverByName("JPEG").CreateCopy(os.path.join(folder, "IMG_0001_RGB.jpg"), mem)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("root")
    p.add_argument("--cameras", default="north field,south field")
    p.add_argument("--groups", type=int, default=3)
    p.add_argument("--start", default="2024-05-06-10-00-00")
    p.add_argument("--step-minutes", type=int, default=1440)
    p.add_argument("--width", type=int, default=64)
    p.add_argument("--height", type=int, default=48)
    p.add_argument("--constant", type=int, default=0)
    p.add_argument("--calibration", default="")
    p.add_argument("--no-vignetting", action="store_true")
    p.add_argument("--smooth", action="store_true", help="no scene texture (nothing to register)")
    a = p.parse_args()
    start = datetime.datetime.strptime(a.start, "%Y-%m-%d-%H-%M-%S")
    seed = 1
    for camera in a.cameras.split(","):
        for g in range(a.groups):
            name = (start + datetime.timedelta(minutes=a.step_minutes * g)).strftime("%Y-%m-%d-%H-%M-%S")
            folder = os.path.join(a.root, camera, name)
            os.makedirs(folder, exist_ok=True)
            write_capture(folder, seed, a)
            seed += 1
            print(folder)


if __name__ == "__main__":
    sys.exit(main())
