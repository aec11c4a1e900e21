#!/usr/bin/python3
"""Gizmo's over-limit extraction and plane clustering beside their peers.

    /usr/bin/python3 bench/gizmo/gizmo_bench.py build [--points 20000000] [--cpus 2] [--repeat 3]

Extraction: a cloud of --points points over the runway of the tests
(EPSG:32650, level-2 surfaces), written by testing/octreecloud, read by
build/bench/bench_gizmo; beside the I/O floor (`cat` of the node files) and
the same height test in NumPy over every node file, with the candidate
triangles of each node from a shapely STRtree. Clustering: 1M points in clumps, our plane
clustering beside SciPy cKDTree.query_ball_point (radius 3) on the same
points. Medians of --repeat runs, one pinned CPU set.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testing", "octreecloud"))
import octreecloud as oc  # noqa: E402

O = np.array([496000.0, 4416000.0, 0.0])


def pinned(cpus, argv):
    return ["taskset", "-c", cpus] + argv


def median_time(fn, repeat):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return sorted(times)[len(times) // 2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--points", type=int, default=20000000)
    ap.add_argument("--cpus", default="2")
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    exe = os.path.join(a.build, "bench", "bench_gizmo")
    work = tempfile.mkdtemp(prefix="gizmo-bench-")
    rng = np.random.default_rng(1)

    # Points over the runway's surroundings, heights up to 200 m.
    xyz = np.column_stack([rng.uniform(490000, 510000, a.points), rng.uniform(4405000, 4432000, a.points),
                           rng.uniform(0, 200, a.points)]) - O
    cloud = os.path.join(work, "cloud")
    oc.write_cloud(cloud, {"xyz": xyz}, node_capacity=50000, step=5, spacing=100.0,
                   box=([-8192, -8192, -8192], [40960, 40960, 40960]))
    del xyz
    dump = os.path.join(work, "triangles.txt")
    out = subprocess.run(pinned(a.cpus, [exe, "extract", cloud, str(a.repeat), dump]), check=True,
                         capture_output=True, text=True).stdout.split()
    ours = float(out[5])
    over = int(out[3])
    files = [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(cloud, "data")) for f in fs
             if f.endswith(".bin")]
    floor = median_time(lambda: subprocess.run(pinned(a.cpus, ["cat"] + files), stdout=subprocess.DEVNULL,
                                               check=True), a.repeat)

    # Peer: the same height test in NumPy over every node file, the
    # candidate triangles of a node from a shapely STRtree of the surface
    # triangles (queried with the node's extent in the runway frame), the
    # node's points sorted by x so that each triangle tests only the points
    # within its x extent; the flags of the points over it written through a
    # memory map, as ours writes them.
    from shapely.geometry import Polygon, box
    from shapely.strtree import STRtree
    tri = np.loadtxt(dump).reshape(-1, 3, 3)
    polys = [Polygon(t[:, :2]) for t in tri]
    index = {id(p): i for i, p in enumerate(polys)}
    lo, hi = tri[:, :, :2].min(axis=1), tri[:, :, :2].max(axis=1)
    point_bytes = 12 + 4 + 2 + 1 + 4

    def peer():
        tree = STRtree(polys)
        count = 0
        for f in files:
            n = int(np.fromfile(f, dtype="<i4", count=1)[0])
            if n == 0:
                continue
            xyz = np.fromfile(f, dtype="<f4", count=3 * n, offset=48).reshape(n, 3).astype(np.float64) + O
            # The runway frame of A (500000, 4420000, 50) -> B due south, w = 100.
            fx = xyz[:, 1] - 4420000.0 - 100.0
            fy = 500000.0 - xyz[:, 0]
            h = xyz[:, 2] - 50.0
            order = np.argsort(fx, kind="stable")
            sx, sy = fx[order], fy[order]
            best = np.full(n, np.inf)
            for p in tree.query(box(sx[0], sy.min(), sx[-1], sy.max())):
                k = index[id(p)]
                i0 = np.searchsorted(sx, lo[k, 0], side="left")
                i1 = np.searchsorted(sx, hi[k, 0], side="right")
                if i0 >= i1:
                    continue
                y = sy[i0:i1]
                keep = (y >= lo[k, 1]) & (y <= hi[k, 1])
                if not keep.any():
                    continue
                t = tri[k]
                det = (t[1, 0] - t[0, 0]) * (t[2, 1] - t[0, 1]) - (t[2, 0] - t[0, 0]) * (t[1, 1] - t[0, 1])
                if det == 0:
                    continue
                rows = np.nonzero(keep)[0] + i0
                dx, dy = sx[rows] - t[0, 0], sy[rows] - t[0, 1]
                s_ = (dx * (t[2, 1] - t[0, 1]) - (t[2, 0] - t[0, 0]) * dy) / det
                u_ = ((t[1, 0] - t[0, 0]) * dy - dx * (t[1, 1] - t[0, 1])) / det
                inside = (s_ >= -1e-9) & (u_ >= -1e-9) & (s_ + u_ <= 1 + 1e-9)
                hz = t[0, 2] + s_ * (t[1, 2] - t[0, 2]) + u_ * (t[2, 2] - t[0, 2])
                sel = rows[inside]
                best[order[sel]] = np.minimum(best[order[sel]], hz[inside])
            over_mask = h > best
            found = int(over_mask.sum())
            if found:
                flags = np.memmap(f, dtype="<u4", mode="r+", offset=48 + n * (point_bytes - 4), shape=(n,))
                flags[over_mask] = 1
                flags.flush()
                del flags
            count += found
        return count

    # The peer on the first CPU of the set, like ours.
    os.sched_setaffinity(0, {int(a.cpus.split(",")[0].split("-")[0])})
    peer_over = peer()
    peer_time = median_time(peer, a.repeat)

    # Clustering: 1M points in 20,000 clumps of 50.
    centres = np.column_stack([rng.uniform(0, 20000, 20000), rng.uniform(0, 20000, 20000)])
    pts = np.repeat(centres, 50, axis=0) + rng.normal(0, 1.0, (1000000, 2))
    pts = np.column_stack([pts, rng.uniform(0, 50, len(pts))])
    bin_path = os.path.join(work, "points.bin")
    pts.astype(np.float64).tofile(bin_path)
    out = subprocess.run(pinned(a.cpus, [exe, "cluster", bin_path, str(a.repeat)]), check=True,
                         capture_output=True, text=True).stdout.split()
    ours_cluster = float(out[5])
    from scipy.spatial import cKDTree
    tree = cKDTree(pts[:, :2])
    scipy_time = median_time(lambda: tree.query_ball_point(pts[:, :2], 3.0, workers=1), a.repeat)

    print("extraction: %d points, %d over the surfaces" % (a.points, over))
    print("  ours            %8.2f s  %12.0f points/s" % (ours, a.points / ours))
    print("  cat (I/O floor) %8.2f s  %12.0f points/s" % (floor, a.points / floor))
    print("  numpy+shapely   %8.2f s  %12.0f points/s (%d over)" % (peer_time, a.points / peer_time, peer_over))
    print("  ratio ours/numpy+shapely %.2f, ours/cat %.2f" % (ours / peer_time, ours / floor))
    print("clustering: 1,000,000 points, %s clusters" % out[3])
    print("  ours            %8.2f s" % ours_cluster)
    print("  cKDTree radius  %8.2f s (query_ball_point only)" % scipy_time)
    print("  ratio ours/scipy %.2f" % (ours_cluster / scipy_time))
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
