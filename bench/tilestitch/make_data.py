"""Data of the Tilestitch benchmark: rotated nadir tiles of one orthophoto
(GeoTIFF with their rotated geotransforms, so gdalwarp mosaics the same
pixels), 4-band 16-bit captures and 4-band stacks."""
import os
import sys

import numpy as np
from osgeo import gdal

sys.path.insert(0, sys.argv[1])
import aerialscene as a  # noqa: E402

out, tiles_side = sys.argv[2], int(sys.argv[3])
os.makedirs(out + '/tiles', exist_ok=True)
os.makedirs(out + '/captures', exist_ok=True)
os.makedirs(out + '/stacks', exist_ok=True)
gsd, s, W, H = 0.05, 0.05, 800, 600
span = 22.0 * tiles_side + 40
img = a.ortho(int(span / gsd), int(span / gsd), 3)
west, north = 447000.0, 5412000.0 + span
rng = np.random.default_rng(4)
rows = []
for j in range(tiles_side):
    for i in range(tiles_side):
        # a serpentine flight: the mosaic grows line by line
        ii = i if j % 2 == 0 else tiles_side - 1 - i
        ec, nc = west + 20 + 22.0 * ii, north - 20 - 22.0 * j
        yaw = float(rng.uniform(0, 360))
        tile = a.overlay_tile(img, gsd, west, north, ec, nc, yaw, W, H, s)
        th = yaw / 180 * 3.1415926536
        c, sn = np.cos(th), np.sin(th)
        gt = (ec - s * c * W / 2 + s * sn * H / 2, s * c, -s * sn, nc + s * sn * W / 2 + s * c * H / 2, -s * sn, -s * c)
        p = out + '/tiles/t%03d.tif' % len(rows)
        a.write_geotiff(p, tile, gdal.GDT_Byte, gt, 32633)
        rows.append((p, ec, nc, yaw))
lonlat = a.utm_to_lonlat([(r[1], r[2]) for r in rows], 33)
with open(out + '/tiles.txt', 'w') as f:
    for (p, ec, nc, yaw), (lon, lat) in zip(rows, lonlat):
        f.write('%s %.10f %.10f %.6f\n' % (p, lon, lat, yaw))
# multispectral: captures of four shifted bands, and stacks for the indices
import cv2  # noqa: E402
grey = cv2.cvtColor(a.ortho(1280, 960, 9), cv2.COLOR_RGB2GRAY).astype(np.float64)
tags = ['555nm', '660nm', '710nm', '840nm']
for k in range(int(sys.argv[4])):
    bands = [np.clip(grey * g + rng.normal(0, 40, grey.shape), 1, 65535).astype(np.uint16) for g in (180, 140, 210, 250)]
    a.band_capture(out + '/captures', 'IMG_%04d' % (k + 1), bands, [(1.5, -1.0), (-2.0, 1.25), (0, 0), (1.0, 2.0)],
                   tags, 10.0, 1.0, -0.5)
    ds = gdal.GetDriverByName('GTiff').Create(out + '/stacks/s%03d.tif' % k, 2000, 1500, 4, gdal.GDT_UInt16)
    for b in range(4):
        ds.GetRasterBand(b + 1).WriteArray(rng.integers(0, 65535, (1500, 2000)).astype(np.uint16))
    ds.SetMetadata({'band1': 'GREEN', 'band2': 'RED', 'band3': 'RED EDGE', 'band4': 'NIR'})
    ds = None
