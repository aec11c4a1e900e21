#!/usr/bin/python3
"""The flood tool's heights and triangulation beside NumPy and SciPy.

    /usr/bin/python3 bench/sightline/flood_bench.py build [--repeat 3] [--cpus 2-7]

The DEM: 0.3 x 0.3 degrees of rolling hills around 116.40 E 39.90 N,
EPSG:4326, 1 arc-second cells (1080 x 1080, float32, GeoTIFF). The polygon:
a rectangle 0.02 degrees wide and 0.2 high, so the flood grid is full
(100 columns, 1,000 rows, 100,000 samples inside) and 400 boundary samples.

Ours (build/bench/sightline_flood_bench, timed in its process): the whole
flood surface as the tool builds it (buildTerrainSurface: heights through
the elevation query, boundary, triangulation), the grid heights alone with a
fresh query (tiles read) and again (tiles cached), and the triangulation
alone (CPolygonTriangulator, constrained Delaunay of platform/triangulate).
It writes the grid points with its heights and the triangulated points.

Peers, on the same points: NumPy bilinear sampling of the DEM at the grid's
(lon, lat), timed from gdal.Open (ReadAsArray of the band included), and
scipy.spatial.Delaunay of the same 100,400 points (not constrained: the
polygon is convex, so the hulls agree). Runs alternate ours, peer.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from osgeo import gdal, osr
from scipy.spatial import Delaunay

LON0, LAT0, HALF, CELL = 116.40, 39.90, 0.15, 1.0 / 3600.0
POLY = (116.39, 39.80, 0.02, 0.2)  # west, south, width, height


def make_dem(path):
    n = int(round(2 * HALF / CELL))
    west, north = LON0 - HALF, LAT0 + HALF
    lon = west + (np.arange(n) + 0.5) * CELL
    lat = north - (np.arange(n) + 0.5) * CELL
    x, y = np.meshgrid((lon - LON0) * 85000.0, (lat - LAT0) * 111000.0)
    z = 100 + 20 * np.sin(x / 700.0) * np.cos(y / 900.0) + 15 * np.sin((x + y) / 350.0)
    ds = gdal.GetDriverByName("GTiff").Create(path, n, n, 1, gdal.GDT_Float32)
    ds.SetGeoTransform((west, CELL, 0, north, 0, -CELL))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds.SetProjection(srs.ExportToWkt())
    ds.GetRasterBand(1).WriteArray(z.astype(np.float32))
    ds = None


def numpy_bilinear(dem, lon, lat):
    t0 = time.perf_counter()
    ds = gdal.Open(dem)
    gt = ds.GetGeoTransform()
    z = ds.GetRasterBand(1).ReadAsArray().astype(np.float64)
    # pixel centres at half cells
    c = (lon - gt[0]) / gt[1] - 0.5
    r = (lat - gt[3]) / gt[5] - 0.5
    c0 = np.clip(np.floor(c).astype(np.int64), 0, z.shape[1] - 2)
    r0 = np.clip(np.floor(r).astype(np.int64), 0, z.shape[0] - 2)
    fc, fr = c - c0, r - r0
    h = (z[r0, c0] * (1 - fc) * (1 - fr) + z[r0, c0 + 1] * fc * (1 - fr) + z[r0 + 1, c0] * (1 - fc) * fr +
         z[r0 + 1, c0 + 1] * fc * fr)
    return time.perf_counter() - t0, h


def ours(exe, dem, work, cpus):
    out = subprocess.run(["taskset", "-c", cpus, exe, dem] + [repr(v) for v in POLY] + [work], check=True,
                         capture_output=True, text=True).stdout
    fig = {}
    for line in out.splitlines():
        key, val = line.split()[:2]
        fig[key] = float(val)
    return fig, out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--cpus", default="2-7")
    a = ap.parse_args()
    exe = os.path.join(a.build, "bench", "sightline_flood_bench")
    os.sched_setaffinity(0, {int(c) for part in a.cpus.split(",") for c in
                             (range(int(part.split("-")[0]), int(part.split("-")[-1]) + 1))})
    with tempfile.TemporaryDirectory(prefix="flood-bench-") as work:
        dem = os.path.join(work, "hills.tif")
        make_dem(dem)
        rows = {k: [] for k in ("surface", "heights_cold", "heights_warm", "triangulate", "numpy", "delaunay")}
        for k in range(a.repeat):
            fig, text = ours(exe, dem, work, a.cpus)
            if k == 0:
                print(text, end="")
            for key in ("surface", "heights_cold", "heights_warm", "triangulate"):
                rows[key].append(fig[key])
            pts = np.loadtxt(os.path.join(work, "heights.csv"), delimiter=",")
            t, h = numpy_bilinear(dem, pts[:, 0], pts[:, 1])
            rows["numpy"].append(t)
            xy = np.loadtxt(os.path.join(work, "tri.csv"), delimiter=",")
            t0 = time.perf_counter()
            d = Delaunay(xy)
            rows["delaunay"].append(time.perf_counter() - t0)
            if k == 0:
                diff = np.abs(h - pts[:, 2])
                print("heights: %d points, ours - NumPy bilinear: max %.4f m, mean %.4f m"
                      % (len(h), diff.max(), diff.mean()))
                print("scipy Delaunay: %d points, %d triangles" % (len(xy), len(d.simplices)))
        for key, vals in rows.items():
            print("%-13s %s" % (key, ", ".join("%.4f" % v for v in vals)))
        med = {k: statistics.median(v) for k, v in rows.items()}
        print("ratio heights cold / NumPy: %s (median %.2f)" % (
            ", ".join("%.2f" % (o / p) for o, p in zip(rows["heights_cold"], rows["numpy"])),
            med["heights_cold"] / med["numpy"]))
        print("ratio heights warm / NumPy: %s" % ", ".join(
            "%.2f" % (o / p) for o, p in zip(rows["heights_warm"], rows["numpy"])))
        print("ratio triangulate / Delaunay: %s (median %.2f)" % (
            ", ".join("%.2f" % (o / p) for o, p in zip(rows["triangulate"], rows["delaunay"])),
            med["triangulate"] / med["delaunay"]))


if __name__ == "__main__":
    sys.exit(main())
