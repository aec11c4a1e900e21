"""Makes the layer-change benchmark's fine base image with GDAL and NumPy.

usage: make_fine_image.py <out.tif>

A GeoTIFF (EPSG:4326) over 100..120 E, 28..32 N at 0.0025 degrees a pixel
(about 280 m): a checkerboard of two blues, one square a degree, with
internal tiles and overviews so that GDAL reads any level quickly.
"""
import sys

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()


def main():
    out = sys.argv[1]
    step = 0.0025
    w, h = int(20 / step), int(4 / step)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds = gdal.GetDriverByName("GTiff").Create(out, w, h, 3, gdal.GDT_Byte, ["TILED=YES", "COMPRESS=DEFLATE"])
    ds.SetGeoTransform((100.0, step, 0.0, 32.0, 0.0, -step))
    ds.SetProjection(srs.ExportToWkt())
    cols = (np.arange(w) * step).astype(int)
    rows = (np.arange(h) * step).astype(int)
    odd = ((cols[None, :] + rows[:, None]) % 2).astype(np.uint8)
    ds.GetRasterBand(1).WriteArray(np.zeros((h, w), np.uint8))
    ds.GetRasterBand(2).WriteArray(60 * odd)
    ds.GetRasterBand(3).WriteArray(160 + 80 * odd)
    ds.BuildOverviews("NEAREST", [2, 4, 8, 16, 32, 64])
    ds = None


if __name__ == "__main__":
    main()
