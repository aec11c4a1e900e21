#!/usr/bin/python3
"""Reference for the area filter and the patches, written apart from the
C++ code: reads an ESRI ASCII grid of dZ values, marks every cell covered by
a passing w x w window (SciPy's uniform_filter over the "bad" cells) and
labels the marks 4-connected with scipy.ndimage.label. Prints JSON.

usage: reference_patches.py GRID.asc MIN_HEIGHT MIN_AREA EDGE [--marks-only-from-file]
With --from-file the marks are the grid's non-zero, non-nodata cells (a
grid written after filtering), and no filter is run.
"""
import json
import sys

import numpy as np
from scipy import ndimage

path = sys.argv[1]
min_h, min_area, edge = map(float, sys.argv[2:5])
from_file = "--from-file" in sys.argv
head = {}
with open(path) as f:
    for _ in range(6):
        k, v = f.readline().split()
        head[k] = float(v)
    z = np.loadtxt(f, dtype=np.float64).reshape(int(head["nrows"]), int(head["ncols"]))
nodata = head["NODATA_value"]
cell = head["cellsize"]
rows, cols = z.shape
if from_file:
    marks = (z != 0) & (z != nodata)
else:
    w = int(np.sqrt(min_area) / cell + 0.5)
    g = int(edge / cell)
    bad = ((np.abs(z) < min_h) | (z == nodata)).astype(np.float64)
    # Window sum of bad cells with its top-left corner at (i, j).
    s = ndimage.uniform_filter(bad, size=w, mode="constant", origin=-(w // 2)) * w * w
    ok = s < 0.5
    i = np.arange(rows)[:, None]
    j = np.arange(cols)[None, :]
    start = ok & (i < rows - w) & (j < cols - w) & (i >= g) & (rows - i >= g) & (j >= g) & (cols - j >= g)
    cover = ndimage.uniform_filter(start.astype(np.float64), size=w, mode="constant", origin=(w - 1) - w // 2) > 1e-9
    marks = cover & (i < rows - w) & (j < cols - w)
    marks &= (z != 0) & (z != nodata)
labels, n = ndimage.label(marks, structure=[[0, 1, 0], [1, 1, 1], [0, 1, 0]])
patches = []
for k, sl in enumerate(ndimage.find_objects(labels), start=1):
    cells = labels[sl] == k
    vals = z[sl][cells]
    patches.append({"count": int(cells.sum()), "minrow": sl[0].start, "maxrow": sl[0].stop - 1,
                    "mincol": sl[1].start, "maxcol": sl[1].stop - 1, "sum": float(vals.sum())})
print(json.dumps({"marked": int(marks.sum()), "patches": patches}))
