"""The NumPy side of the area-hide benchmark: the same ring test (a point on
a vertex or a slanted edge is inside; crossings of edges strictly spanning
the point's y) over the centres and polygon written by
`sightline_areahide_bench hide`, vectorised over the points."""
import sys
import time

import numpy as np


def main(path):
    rows = [line.rstrip("\n").split(",") for line in open(path)]
    pts = np.array([[float(r[1]), float(r[2])] for r in rows if r[0] == "c"])
    ring = np.array([[float(r[1]), float(r[2])] for r in rows if r[0] == "p"])
    start = time.perf_counter()
    x, y = pts[:, 0], pts[:, 1]
    inside = np.zeros(len(pts), dtype=bool)
    on = np.zeros(len(pts), dtype=bool)
    for vx, vy in ring:
        on |= (x == vx) & (y == vy)
    n = len(ring)
    for i in range(n):
        xi, yi = ring[i]
        xj, yj = ring[i - 1]
        span = ((yi < y) & (y < yj)) | ((yj < y) & (y < yi))
        if not span.any():
            continue
        cx = (y - yi) * (xj - xi) / np.where(yj != yi, yj - yi, 1.0) + xi
        on |= span & (cx == x)
        inside ^= span & (cx > x)
    result = on | inside
    seconds = time.perf_counter() - start
    print("hidden %d of %d in %.6f s" % (int(result.sum()), len(pts), seconds))


if __name__ == "__main__":
    main(sys.argv[1])
