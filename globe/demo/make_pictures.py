"""Draws the read-out's pictures with NumPy and writes them as PNG with GDAL:
icon/plate.PNG (compass ring), icon/Compass.PNG (needle) and
myselftest/data/mapscale.png (scale bar).

usage: make_pictures.py <data folder>
"""
import os
import sys

import numpy as np
from osgeo import gdal

gdal.UseExceptions()


def write_png(path, rgba):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    h, w, _ = rgba.shape
    mem = gdal.GetDriverByName("MEM").Create("", w, h, 4, gdal.GDT_Byte)
    for b in range(4):
        mem.GetRasterBand(b + 1).WriteArray(rgba[:, :, b])
    gdal.GetDriverByName("PNG").CreateCopy(path, mem)


def main():
    out = sys.argv[1]
    n = 128
    y, x = np.mgrid[0:n, 0:n]
    r = np.hypot(x - n / 2 + 0.5, y - n / 2 + 0.5)

    plate = np.zeros((n, n, 4), np.uint8)
    ring = (r > n * 0.40) & (r < n * 0.47)
    plate[ring] = (255, 255, 255, 220)
    write_png(os.path.join(out, "icon", "plate.PNG"), plate)

    # a needle pointing up: red half north, white half south
    needle = np.zeros((n, n, 4), np.uint8)
    half_width = np.abs(x - n / 2 + 0.5)
    north = (y < n / 2) & (half_width < (y - n * 0.12) * 0.18) & (y > n * 0.12)
    south = (y >= n / 2) & (half_width < (n * 0.88 - y) * 0.18) & (y < n * 0.88)
    needle[north] = (220, 30, 30, 255)
    needle[south] = (240, 240, 240, 255)
    write_png(os.path.join(out, "icon", "Compass.PNG"), needle)

    # The scale text gives the ground that 30 screen pixels cover. The
    # picture is stretched over the bar's head-up view, 150 x 30 pixels,
    # whose middle half shows the middle half of the picture's rows: the bar
    # is the first 30 / 150 of its width (26 of 128 columns), a line with
    # end ticks rising from it, in the lower part of the rows shown (16..47).
    bar = np.zeros((64, 128, 4), np.uint8)
    bar[39:42, 0:26] = (255, 255, 255, 255)
    bar[28:42, 0:2] = (255, 255, 255, 255)
    bar[28:42, 24:26] = (255, 255, 255, 255)
    write_png(os.path.join(out, "myselftest", "data", "mapscale.png"), bar)


if __name__ == "__main__":
    main()
