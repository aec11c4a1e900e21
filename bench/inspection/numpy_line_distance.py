#!/usr/bin/python3
"""NumPy's side of the report-distance benchmark: for each feature point the
least distance to a polyline, per segment from three haversine distances
(sphere of 6378.137 km) and the triangle's height, the end point's distance
when the foot falls outside the segment; all segments at once per point,
timed without the loading.

usage: numpy_line_distance.py LINE.f64 POINTS.f64
  (lon, lat pairs as float64). Prints JSON: seconds and the distances.
"""
import json
import sys
import time

import numpy as np

R = 6378.137 * 1000


def haversine(lat1, lon1, lat2, lon2):
    a, b = np.radians(lat1), np.radians(lat2)
    dlat, dlon = (a - b) / 2, (np.radians(lon1) - np.radians(lon2)) / 2
    h = np.sin(dlat) ** 2 + np.cos(a) * np.cos(b) * np.sin(dlon) ** 2
    return 2 * np.arcsin(np.sqrt(h)) * R


line = np.fromfile(sys.argv[1], dtype=np.float64).reshape(-1, 2)
points = np.fromfile(sys.argv[2], dtype=np.float64).reshape(-1, 2)

t0 = time.perf_counter()
ax, ay, bx, by = line[:-1, 0], line[:-1, 1], line[1:, 0], line[1:, 1]
ab = haversine(ay, ax, by, bx)
out = np.empty(len(points))
for i, (x, y) in enumerate(points):
    pa = haversine(y, x, ay, ax)
    pb = haversine(y, x, by, bx)
    s = (pa + pb + ab) / 2
    height = 2 * np.sqrt(np.maximum(0.0, s * (s - pa) * (s - pb) * (s - ab))) / np.where(ab > 0, ab, 1)
    d = np.where(ab <= 0, pa,
                 np.where(ab * ab + pb * pb - pa * pa < 0, pb,
                          np.where(pa * pa + ab * ab - pb * pb < 0, pa, height)))
    out[i] = d.min()
seconds = time.perf_counter() - t0
print(json.dumps({"seconds": seconds, "distances": out.tolist()}))
