#!/usr/bin/python3
"""Reference warp for the benchmark: OpenCV's warpPerspective (bilinear,
inverse map) on one band; prints the seconds of the warp call alone."""
import sys
import time

import cv2
import numpy as np
from osgeo import gdal

src = gdal.Open(sys.argv[1]).GetRasterBand(1).ReadAsArray()
H = np.array([float(v) for v in sys.argv[3].split(",")]).reshape(3, 3)
repeat = int(sys.argv[4]) if len(sys.argv) > 4 else 1
t0 = time.perf_counter()
for _ in range(repeat):
    out = cv2.warpPerspective(src, H, (src.shape[1], src.shape[0]), flags=cv2.INTER_LINEAR)
seconds = (time.perf_counter() - t0) / repeat
ds = gdal.GetDriverByName("GTiff").Create(sys.argv[2], src.shape[1], src.shape[0], 1, gdal.GDT_UInt16)
ds.GetRasterBand(1).WriteArray(out)
ds = None
print(seconds)
