# Heights of the dumped clearance meshes at runway-frame points, through
# pyproj: the mesh vertices (earth-centred) go to EPSG:32650 with ellipsoidal
# heights, the frame points are placed from the two runway ends, and each
# height is interpolated in the triangle (of any mesh) under the point.
# Arguments: mesh file, then A and B as x,y,z and w; then pairs fx,fy.
# Prints one line per frame point: the count of meshes under it and the
# lowest height found.
import sys
import numpy as np
from pyproj import CRS, Transformer

mesh_file = sys.argv[1]
A = np.array([float(v) for v in sys.argv[2].split(",")])
B = np.array([float(v) for v in sys.argv[3].split(",")])
w = float(sys.argv[4])
queries = [tuple(float(v) for v in q.split(",")) for q in sys.argv[5:]]

to_utm = Transformer.from_crs(CRS("EPSG:4978"), CRS("EPSG:32650").to_3d(), always_xy=True)
meshes = []
cur = None
for line in open(mesh_file):
    f = line.split()
    if f[0] == "mesh":
        cur = {"v": [], "t": []}
        meshes.append(cur)
    elif f[0] == "v":
        cur["v"].append(tuple(float(x) for x in f[1:4]))
    elif f[0] == "t":
        cur["t"].append(tuple(int(x) for x in f[1:4]))

d = (B[:2] - A[:2]) / np.linalg.norm(B[:2] - A[:2])
n = np.array([d[1], -d[0]])
for fx, fy in queries:
    q = A[:2] - (fx + w) * d + fy * n
    hits, best = 0, None
    for m in meshes:
        v = np.array(m["v"])
        x, y, z = to_utm.transform(v[:, 0], v[:, 1], v[:, 2])
        found = None
        for a, b, c in m["t"]:
            pa, pb, pc = np.array([x[a], y[a]]), np.array([x[b], y[b]]), np.array([x[c], y[c]])
            M = np.column_stack([pb - pa, pc - pa])
            if abs(np.linalg.det(M)) < 1e-12:
                continue
            s, t = np.linalg.solve(M, q - pa)
            if s >= -1e-9 and t >= -1e-9 and s + t <= 1 + 1e-9:
                found = z[a] + s * (z[b] - z[a]) + t * (z[c] - z[a])
                break
        if found is not None:
            hits += 1
            best = found if best is None else min(best, found)
    print(hits, repr(best if best is not None else float("nan")))
