"""Writes a large RGB orthophoto (GeoTIFF, strips, with a .tfw) for the crop bench.

usage: make_ortho.py PATH [SIDE]   (SIDE 10000 by default)
"""
import sys

import numpy as np
from osgeo import gdal

path = sys.argv[1]
side = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
ds = gdal.GetDriverByName("GTiff").Create(path, side, side, 3, gdal.GDT_Byte, options=["TFW=YES"])
ds.SetGeoTransform((500000.0, 0.05, 0, 4400000.0, 0, -0.05))
x = np.arange(side, dtype=np.uint32)
for row0 in range(0, side, 500):
    y = np.arange(row0, min(row0 + 500, side), dtype=np.uint32)[:, None]
    for b in range(3):
        ds.GetRasterBand(b + 1).WriteArray(((x * (b + 3) + y * (7 - b)) % 251).astype(np.uint8), 0, row0)
ds = None
