#!/usr/bin/python3
"""NumPy side of the board radiance benchmark: N RECT(l,t,r,b) FILES(a,b,c,d).
Reads each band with GDAL and sums the corrected radiance over the inclusive
rectangle; the calibration is read once beforehand, outside the timing.
Prints the best time of N runs for the four bands, and the sum of means."""
import os
import sys
import time

import numpy as np
from osgeo import gdal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "station", "ui", "data",
                                "tests"))
import boardfixture  # noqa: E402

gdal.UseExceptions()


def calibration(path):
    x = boardfixture.xmp
    cal = boardfixture.floats(x(path, "Xmp.KALMOR.RadiometricCalibration_NM"))
    return {"cal": cal, "poly": boardfixture.floats(x(path, "Xmp.Camera.VignettingPolynomial_NM")),
            "centre": boardfixture.floats(x(path, "Xmp.Camera.VignettingCenter_NM")),
            "f": float(x(path, "Xmp.Camera.IrradianceExposureTime")) * cal[1] * 1000.0
            * float(x(path, "Xmp.Camera.IrradianceGain")) + cal[2],
            "black": int(x(path, "Exif.Image.BlackLevel"))}


def band_mean(path, c, l, t, r, b):
    ds = gdal.Open(path)
    dn = ds.GetRasterBand(1).ReadAsArray(l, t, r - l + 1, b - t + 1).astype(np.int32)
    ys, xs = np.mgrid[t:b + 1, l:r + 1]
    rad = np.sqrt((ys + 1 - c["centre"][1]) ** 2 + (xs + 1 - c["centre"][0]) ** 2)
    p = c["poly"]
    poly = p[0] + p[1] * rad + p[2] * rad * rad + p[3] * rad ** 3 + p[4] * rad ** 4 + p[5] * rad ** 5 + p[6] * rad ** 6
    table = (1.0 / poly) * c["cal"][0]
    return ((dn - c["black"]) / (c["f"] * table)).mean()


def main():
    n = int(sys.argv[1])
    l, t, r, b = (int(v) for v in sys.argv[2].split(","))
    files = sys.argv[3].split(",")
    cals = [calibration(f) for f in files]
    best, total = 1e9, 0.0
    for _ in range(n):
        start = time.perf_counter()
        total = sum(band_mean(f, c, l, t, r, b) for f, c in zip(files, cals))
        best = min(best, time.perf_counter() - start)
    print("%.6f %.9g" % (best, total))


if __name__ == "__main__":
    main()
