"""Writes small orthophotos with world files for the zoom view tests.

usage: make_orthophotos.py FOLDER
ortho1.tif and ortho2.tif: 240 x 200 RGB patterns (different per file);
ortho0.tif: the same size, every sample zero. Each has a .tfw: 0.5 m
pixels, upper-left pixel centre at (500000.25, 4400099.75).
"""
import sys

import numpy as np
from osgeo import gdal

folder = sys.argv[1]
W, H = 240, 200
for name, seed in (("ortho1", 1), ("ortho2", 2), ("ortho0", 0)):
    mem = gdal.GetDriverByName("MEM").Create("", W, H, 3, gdal.GDT_Byte)
    mem.SetGeoTransform((500000.0, 0.5, 0, 4400100.0, 0, -0.5))
    y, x = np.mgrid[0:H, 0:W]
    for b in range(3):
        band = ((x * (b + seed) * 7 + y * (seed + 3) * 5 + b * 40) % 251).astype(np.uint8) if seed else \
            np.zeros((H, W), np.uint8)
        mem.GetRasterBand(b + 1).WriteArray(band)
    gdal.GetDriverByName("GTiff").CreateCopy(f"{folder}/{name}.tif", mem, options=["TFW=YES"])
