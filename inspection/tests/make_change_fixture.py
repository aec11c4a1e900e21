#!/usr/bin/python3
"""Makes the change-detection fixture: three surface models of one site
(200 x 200 cells of 0.5 m, UTM zone 50N) exported with gdal_translate as
ESRI ASCII grids, and a pipeline KMZ 10 m east of the raised block.

Date 2 raises a 12 x 12-cell block by 3 m and a 3 x 3-cell block by 5 m;
date 3 equals date 2. Prints one JSON line with the paths and the numbers.
"""
import json
import subprocess
import sys
import zipfile

import numpy as np
from osgeo import gdal, osr

out = sys.argv[1]
X0, YTOP, CELL, N = 500000.0, 4400100.0, 0.5, 200
BLOCK = (80, 92, 80, 92)     # rows, cols (end exclusive)
SMALL = (120, 123, 120, 123)

rng = np.random.default_rng(7)
yy, xx = np.mgrid[0:N, 0:N]
base = (50 + 0.01 * xx + 0.02 * yy + rng.normal(0, 0.05, (N, N))).astype(np.float32)
d2 = base.copy()
d2[BLOCK[0]:BLOCK[1], BLOCK[2]:BLOCK[3]] += 3.0
d2[SMALL[0]:SMALL[1], SMALL[2]:SMALL[3]] += 5.0
srs = osr.SpatialReference()
srs.ImportFromEPSG(32650)
paths = []
for name, z in (("dsm1", base), ("dsm2", d2), ("dsm3", d2.copy())):
    tif = f"{out}/{name}.tif"
    ds = gdal.GetDriverByName("GTiff").Create(tif, N, N, 1, gdal.GDT_Float32)
    ds.SetGeoTransform((X0, CELL, 0, YTOP, 0, -CELL))
    ds.SetProjection(srs.ExportToWkt())
    band = ds.GetRasterBand(1)
    band.SetNoDataValue(-9999)
    band.WriteArray(z)
    ds = None
    asc = f"{out}/{name}.asc"
    subprocess.run(["gdal_translate", "-q", "-of", "AAIGrid", tif, asc], check=True)
    paths.append(asc)

# The pipeline runs north-south 10 m east of the block's east edge.
east = X0 + BLOCK[3] * CELL
line_x = east + 10.0
geo = osr.SpatialReference()
geo.ImportFromEPSG(4326)
geo.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
to_geo = osr.CoordinateTransformation(srs, geo)
ys = [YTOP + 50, YTOP - 30, YTOP - 60, YTOP - N * CELL - 50]
coords = [to_geo.TransformPoint(line_x, y)[:2] for y in ys]
kml = ('<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2"><Document>'
       '<Placemark><name>pipe</name><LineString><coordinates>'
       + " ".join(f"{lon:.10f},{lat:.10f},0" for lon, lat in coords)
       + '</coordinates></LineString></Placemark></Document></kml>\n')
kmz = f"{out}/Line.KMZ"
with zipfile.ZipFile(kmz, "w") as z:
    z.writestr("doc.kml", kml)
print(json.dumps({"dsm": paths, "kmz": kmz, "line_points": len(coords), "east_edge": east,
                  "line_x": line_x, "projection": "EPSG:32650"}))
