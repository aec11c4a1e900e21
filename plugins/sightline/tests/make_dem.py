#!/usr/bin/python3
"""Test DEMs of the terrain analyses: EPSG:4326, 0.02 degrees around
116.40 E 39.90 N, 1 arc-second cells, float32.

  make_dem.py OUT.tif plane        z = 100 + 0.05 (E - E0), E the easting in
                                   EPSG:32650, E0 that of 116.40 E 39.90 N
  make_dem.py OUT.tif hole         the plane with a 0.002-degree hole of
                                   no-data (-9999) at the centre
  make_dem.py OUT.tif ridge        flat 100 m with a 30 m ridge 2 cells wide
                                   running north-south 300 m east of E0
"""
import sys

import numpy as np
from osgeo import gdal, osr
from pyproj import Transformer

LON0, LAT0 = 116.40, 39.90
CELL = 1.0 / 3600.0
HALF = 0.01


def main(out, kind):
    n = int(round(2 * HALF / CELL))
    west, north = LON0 - HALF, LAT0 + HALF
    lons = west + (np.arange(n) + 0.5) * CELL
    lats = north - (np.arange(n) + 0.5) * CELL
    lon, lat = np.meshgrid(lons, lats)
    utm = Transformer.from_crs("EPSG:4326", "EPSG:32650", always_xy=True)
    east, _ = utm.transform(lon, lat)
    e0, _ = utm.transform(LON0, LAT0)
    if kind == "ridge":
        z = np.full(lon.shape, 100.0)
        col = int(np.argmin(np.abs((east[n // 2] - e0) - 300.0)))
        z[:, col:col + 2] = 130.0
    else:
        z = 100.0 + 0.05 * (east - e0)
    if kind == "hole":
        hole = (np.abs(lon - LON0) < 0.001) & (np.abs(lat - LAT0) < 0.001)
        z[hole] = -9999.0
    ds = gdal.GetDriverByName("GTiff").Create(out, n, n, 1, gdal.GDT_Float32)
    ds.SetGeoTransform((west, CELL, 0.0, north, 0.0, -CELL))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds.SetProjection(srs.ExportToWkt())
    band = ds.GetRasterBand(1)
    if kind == "hole":
        band.SetNoDataValue(-9999.0)
    band.WriteArray(z.astype(np.float32))
    ds = None


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
