#!/usr/bin/python3
"""SciPy's side of the benchmark: the same area filter and 4-connected
patches on a raw float32 grid (rows x cols), timed without the loading.

usage: scipy_patches.py GRID.f32 ROWS COLS CELL MIN_HEIGHT MIN_AREA EDGE NODATA
Prints JSON: seconds of the filter and of the labelling, marked cells, patches.
"""
import json
import sys
import time

import numpy as np
from scipy import ndimage

path = sys.argv[1]
rows, cols = int(sys.argv[2]), int(sys.argv[3])
cell, min_h, min_area, edge, nodata = map(float, sys.argv[4:9])
z = np.fromfile(path, dtype=np.float32).reshape(rows, cols)

t0 = time.perf_counter()
w = int(np.sqrt(min_area) / cell + 0.5)
g = int(edge / cell)
bad = ((np.abs(z) < min_h) | (z == nodata)).astype(np.float32)
s = ndimage.uniform_filter(bad, size=w, mode="constant", origin=-(w // 2), output=np.float32)
del bad
start = s < 0.5 / (w * w)
del s
start[rows - w:, :] = False
start[:, cols - w:] = False
start[:g, :] = False
start[:, :g] = False
if g > 0:
    start[rows - g + 1:, :] = False
    start[:, cols - g + 1:] = False
cover = ndimage.uniform_filter(start.astype(np.float32), size=w, mode="constant", origin=(w - 1) - w // 2,
                               output=np.float32) > 0.5 / (w * w)
del start
cover[rows - w:, :] = False
cover[:, cols - w:] = False
t1 = time.perf_counter()
marks = cover & (z != 0) & (z != nodata)
labels, n = ndimage.label(marks, structure=[[0, 1, 0], [1, 1, 1], [0, 1, 0]])
objects = ndimage.find_objects(labels)
t2 = time.perf_counter()
print(json.dumps({"filter_s": t1 - t0, "label_s": t2 - t1, "marked": int(marks.sum()), "patches": int(n)}))
