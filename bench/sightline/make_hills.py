#!/usr/bin/python3
"""An N x N DEM of rolling hills for the sight-scope benchmark (N 2049
unless given): EPSG:32650, 5 m cells, centred on 116.40 E 39.90 N, heights
100 m plus hills up to about 60 m.

  make_hills.py OUT.tif [N]
"""
import sys

import numpy as np
from osgeo import gdal, osr
from pyproj import Transformer

N, CELL = (int(sys.argv[2]) if len(sys.argv) > 2 else 2049), 5.0
e0, n0 = Transformer.from_crs("EPSG:4326", "EPSG:32650", always_xy=True).transform(116.40, 39.90)
x = (np.arange(N) - N // 2) * CELL
X, Y = np.meshgrid(x, -x)
z = 100 + 20 * np.sin(X / 700.0) * np.cos(Y / 900.0) + 15 * np.sin((X + Y) / 350.0) + 25 * np.exp(
    -((X - 1500) ** 2 + (Y - 800) ** 2) / 400.0 ** 2)
ds = gdal.GetDriverByName("GTiff").Create(sys.argv[1], N, N, 1, gdal.GDT_Float32)
ds.SetGeoTransform((e0 - (N // 2 + 0.5) * CELL, CELL, 0, n0 + (N // 2 + 0.5) * CELL, 0, -CELL))
srs = osr.SpatialReference()
srs.ImportFromEPSG(32650)
ds.SetProjection(srs.ExportToWkt())
ds.GetRasterBand(1).WriteArray(z.astype(np.float32))
ds = None
