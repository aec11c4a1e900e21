#!/usr/bin/python3
"""Makes a small inspection project on disk for the host's end-to-end test:
two surface models of one station (300 x 300 cells of 1 m, UTM zone 50N,
ESRI ASCII grids made with gdal_translate) and the pipeline's KMZ.

The second date raises a 40 x 40 m block by 8 m (10 m west of the pipeline)
and a 20 x 20 m block by 3 m, so the anomaly colours run from the low
block's blue to the high block's red. Prints one JSON line with the paths.
"""
import json
import subprocess
import sys
import zipfile

import numpy as np
from osgeo import gdal, osr

out = sys.argv[1]
X0, YTOP, CELL, N = 500000.0, 4400300.0, 1.0, 300
HIGH = (100, 140, 100, 140)   # rows, cols (end exclusive)
LOW = (200, 220, 200, 220)

rng = np.random.default_rng(3)
yy, xx = np.mgrid[0:N, 0:N]
base = (40 + 0.01 * xx + 0.01 * yy + rng.normal(0, 0.05, (N, N))).astype(np.float32)
later = base.copy()
later[HIGH[0]:HIGH[1], HIGH[2]:HIGH[3]] += 8.0
later[LOW[0]:LOW[1], LOW[2]:LOW[3]] += 3.0
srs = osr.SpatialReference()
srs.ImportFromEPSG(32650)
paths = []
for name, z in (("dsm1", base), ("dsm2", later)):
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

# The pipeline runs north-south 10 m east of the high block.
line_x = X0 + HIGH[3] * CELL + 10.0
geo = osr.SpatialReference()
geo.ImportFromEPSG(4326)
geo.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
to_geo = osr.CoordinateTransformation(srs, geo)
coords = [to_geo.TransformPoint(line_x, y)[:2] for y in (YTOP + 50, YTOP - N * CELL - 50)]
kml = ('<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2"><Document>'
       '<Placemark><name>pipe</name><LineString><coordinates>'
       + " ".join(f"{lon:.10f},{lat:.10f},0" for lon, lat in coords)
       + '</coordinates></LineString></Placemark></Document></kml>\n')
kmz = f"{out}/Line.kmz"
with zipfile.ZipFile(kmz, "w") as z:
    z.writestr("doc.kml", kml)
print(json.dumps({"dsm": paths, "kmz": kmz, "projection": "EPSG:32650"}))
