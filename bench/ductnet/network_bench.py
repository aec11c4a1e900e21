#!/usr/bin/python3
"""Ductnet's leaf tiles and ground heights beside the sqlite3 shell and GDAL.

    /usr/bin/python3 bench/ductnet/network_bench.py build [--rings 5000] [--heights 100000] \
        [--cpus 2] [--repeat 3]

The net: --rings closed water rings of ten points each (so as many points as
lines: 50,000 and 50,000 by default), spread over the 64 leaf tiles of the
8 km square of UTM zone 49 north that Ductnet's tests use; every tenth point
a valve well, the others elbows. The database has the point number index the
join uses and an (X, Y) index for the range queries.

Tiles: ours is build/bench/bench_pipe_network tiles (the graph, 1 + 4 + 16
paged tiles and the 64 leaves through the loaders: the join and the points
read once, every segment, fitting and well built), timed in its process.
The peer is the sqlite3 shell running the same join (DBPipe's query) and the
64 leaf tiles' range queries on the points, every row printed to /dev/null,
whole process.

Heights: the tests' DEM (make_pipe_fixture.py dem, 50 m pixels, GeoTIFF) and
--heights random points of the square. Ours is g_playerManager.getHeight at
every point (the elevation layer's query, as the points are placed). The
peer is GDAL Python: ReadAsArray of the whole band and NumPy indexing of each
point's pixel (timed from the open), ReadAsArray(x, y, 1, 1) per point, and
one gdallocationinfo -valonly -geoloc process reading every point from stdin.

Medians of --repeat alternating runs, pinned to --cpus.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "..", "plugins", "ductnet", "tests", "make_pipe_fixture.py")
X0, Y0 = 500000.0, 3300000.0

JOIN = ("SELECT ZNWK_JSLine.*, 管点1.X坐标 as 起点横坐标, 管点1.Y坐标 as 起点纵坐标, 管点1.地面高程 as 起点高程, "
        "管点2.X坐标 as 终点横坐标, 管点2.Y坐标 as 终点纵坐标 ,管点2.地面高程 as 终点高程 FROM ZNWK_JSLine, "
        "ZNWK_JSPoint as 管点1, ZNWK_JSPoint as 管点2 WHERE ZNWK_JSLine.起点物探号 = 管点1.物探点号 "
        "AND ZNWK_JSLine.终点物探号 = 管点2.物探点号;")


def network_sql(rings):
    rnd = random.Random(11)
    out = ["BEGIN;",
           "CREATE TABLE ZNWK_JSPoint (物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 地面高程 REAL, 测点性质 TEXT, 附属设施 TEXT);",
           "CREATE TABLE ZNWK_JSLine (GID TEXT, 材质 TEXT, 起点物探号 TEXT, 终点物探号 TEXT, 起点埋深 REAL, "
           "终点埋深 REAL, 断面尺寸 TEXT);"]
    for k in range(rings):
        tx, ty = k % 8, (k // 8) % 8
        cx = X0 + 1000 * tx + rnd.uniform(100, 900)
        cy = Y0 + 1000 * ty + rnd.uniform(100, 900)
        r = rnd.uniform(10, 40)
        for i in range(10):
            a = 2 * np.pi * i / 10
            kind = ("", "阀门井") if i == 0 else ("弯头", "")
            out.append("INSERT INTO ZNWK_JSPoint VALUES ('p%d_%d', %.3f, %.3f, 0, '%s', '%s');"
                       % (k, i, cx + r * np.cos(a), cy + r * np.sin(a), kind[0], kind[1]))
            out.append("INSERT INTO ZNWK_JSLine VALUES ('L%d_%d', 'PE', 'p%d_%d', 'p%d_%d', 1.5, 1.5, '300');"
                       % (k, i, k, i, k, (i + 1) % 10))
    out += ["CREATE INDEX pt ON ZNWK_JSPoint(物探点号);", "CREATE INDEX xy ON ZNWK_JSPoint(X坐标, Y坐标);", "COMMIT;"]
    return "\n".join(out) + "\n"


def range_queries():
    q = []
    for tx in range(8):
        for ty in range(8):
            x, y = X0 + 1000 * tx, Y0 + 1000 * ty
            q.append("SELECT * FROM ZNWK_JSPoint WHERE X坐标 > %r AND X坐标 < %r AND Y坐标 > %r AND Y坐标 < %r;"
                     % (x, x + 1000, y, y + 1000))
    return "\n".join(q) + "\n"


def median(v):
    return sorted(v)[len(v) // 2]


def timed(argv, **kw):
    t0 = time.perf_counter()
    r = subprocess.run(argv, check=True, **kw)
    return time.perf_counter() - t0, r


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rings", type=int, default=5000)
    ap.add_argument("--heights", type=int, default=100000)
    ap.add_argument("--cpus", default="2")
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    exe = os.path.join(os.path.abspath(a.build), "bench", "bench_pipe_network")
    pin = ["taskset", "-c", a.cpus]
    work = tempfile.mkdtemp(prefix="pipe-network-")
    db = os.path.join(work, "pipes.sqlite")
    subprocess.run(["sqlite3", db], input=network_sql(a.rings), text=True, check=True)
    script = os.path.join(work, "peer.sql")
    with open(script, "w") as f:
        f.write(JOIN + "\n" + range_queries())

    ours, ours_proc, peer = [], [], []
    for _ in range(a.repeat):
        t, r = timed(pin + [exe, "tiles", work], capture_output=True, text=True)
        leaves, nodes, secs, rss = r.stdout.split()
        ours.append(float(secs))
        ours_proc.append(t)
        with open(script) as sql, open(os.devnull, "w") as null:
            peer.append(timed(pin + ["sqlite3", db], stdin=sql, stdout=null)[0])
    rows = subprocess.run(["sqlite3", db], stdin=open(script), capture_output=True, text=True,
                          check=True).stdout.count("\n")
    print("net: %d points, %d lines; CPUs %s; medians of %d" % (10 * a.rings, 10 * a.rings, a.cpus, a.repeat))
    print("tiles  ours: %s leaves, %s nodes, %.3f s in process (%.3f s whole), peak RSS %s kB"
          % (leaves, nodes, median(ours), median(ours_proc), rss))
    print("tiles  sqlite3 shell, join + 64 range queries: %d rows, %.3f s" % (rows, median(peer)))
    print("tiles  ratio ours / sqlite3: %.1f (whole process %.1f)"
          % (median(ours) / median(peer), median(ours_proc) / median(peer)))

    # Heights.
    subprocess.run("'%s' '%s' dem > dem.asc && gdal_translate -q -a_srs EPSG:32649 -ot Float64 dem.asc dem.tif"
                   % (sys.executable, FIXTURE), shell=True, cwd=work, check=True)
    dem = os.path.join(work, "dem.tif")
    rng = np.random.default_rng(5)
    xy = np.column_stack([rng.uniform(X0, X0 + 8000, a.heights), rng.uniform(Y0, Y0 + 8000, a.heights)])
    xyfile = os.path.join(work, "xy.txt")
    np.savetxt(xyfile, xy, fmt="%.3f")
    from osgeo import gdal
    gdal.UseExceptions()

    def whole_band():
        ds = gdal.Open(dem)
        gt = ds.GetGeoTransform()
        arr = ds.GetRasterBand(1).ReadAsArray()
        c = ((xy[:, 0] - gt[0]) / gt[1]).astype(int)
        r = ((xy[:, 1] - gt[3]) / gt[5]).astype(int)
        return arr[r, c].sum()

    def per_point():
        ds = gdal.Open(dem)
        gt = ds.GetGeoTransform()
        band = ds.GetRasterBand(1)
        s = 0.0
        for x, y in xy:
            s += band.ReadAsArray(int((x - gt[0]) / gt[1]), int((y - gt[3]) / gt[5]), 1, 1)[0, 0]
        return s

    def location_info():
        # One gdallocationinfo process reading every point from standard
        # input (georeferenced coordinates), as a shell batch would run it.
        with open(xyfile) as points:
            out = subprocess.run(pin + ["gdallocationinfo", "-valonly", "-geoloc", dem], stdin=points,
                                 check=True, capture_output=True, text=True).stdout.split()
        return sum(float(v) for v in out)

    os.sched_setaffinity(0, {int(c) for c in a.cpus.split(",")} if "-" not in a.cpus else
                         set(range(int(a.cpus.split("-")[0]), int(a.cpus.split("-")[1]) + 1)))
    h_ours, h_whole, h_point, h_info = [], [], [], []
    for _ in range(a.repeat):
        out = subprocess.run(pin + [exe, "heights", dem, xyfile], check=True, capture_output=True,
                             text=True).stdout.split()
        h_ours.append(float(out[1]))
        ours_sum = float(out[2])
        t0 = time.perf_counter()
        whole_sum = whole_band()
        h_whole.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        point_sum = per_point()
        h_point.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        info_sum = location_info()
        h_info.append(time.perf_counter() - t0)
    n = a.heights
    o, w, p, g = median(h_ours), median(h_whole), median(h_point), median(h_info)
    print("heights ours getHeight: %d points %.3f s (%.2f us/point), mean height %.4f" % (n, o, 1e6 * o / n,
                                                                                       ours_sum / n))
    print("heights GDAL ReadAsArray whole band + NumPy: %.3f s (%.3f us/point), mean %.4f" % (w, 1e6 * w / n,
                                                                                           whole_sum / n))
    print("heights GDAL ReadAsArray 1x1 per point: %.3f s (%.2f us/point), mean %.4f" % (p, 1e6 * p / n,
                                                                                       point_sum / n))
    print("heights gdallocationinfo batch: %.3f s (%.2f us/point), mean %.4f" % (g, 1e6 * g / n, info_sum / n))
    print("heights ratio ours / whole band %.1f, ours / per point %.2f, ours / gdallocationinfo %.3f"
          % (o / w, o / p, o / g))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
