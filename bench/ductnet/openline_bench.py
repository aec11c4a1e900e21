#!/usr/bin/python3
"""Ductnet's "OpenLine:" beside `ogrinfo -al` reading the same file.

    /usr/bin/python3 bench/ductnet/openline_bench.py build [--lines 2000] [--vertices 5] \
        [--cpus 2-7] [--repeat 3]

The file: --lines random polylines of --vertices points (segments of 20 to
60 m) inside the 8 km square of UTM zone 49 north that Ductnet's tests use,
written as CSV with WKT and turned into GeoJSON by ogr2ogr (EPSG:32649), as
the tests make theirs. The DEM: the tests' (make_pipe_fixture.py dem).

Ours: build/bench/bench_pipe_network openline DEM FILE, the command run on a
viewer whose map holds the DEM (open the file through the OGR feature
source, every vertex's ground height, every segment a tube in three levels
of detail with joint spheres), timed in its process. The peer: `ogrinfo -al`
printing every feature of the same file to /dev/null, whole process. Runs
alternate ours, peer.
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
FIXTURE = os.path.join(HERE, "..", "..", "plugins", "ductnet", "tests", "make_pipe_fixture.py")
X0, Y0 = 500000.0, 3300000.0


def write_lines(work, lines, vertices):
    """The file: lines of vertices points in the square, GeoJSON; its path."""
    rng = np.random.default_rng(7)
    with open(os.path.join(work, "lines.csv"), "w") as f:
        f.write("id,WKT\n")
        for k in range(lines):
            x, y = rng.uniform(X0 + 500, X0 + 7500), rng.uniform(Y0 + 500, Y0 + 7500)
            pts = [(x, y)]
            for _ in range(vertices - 1):
                step, ang = rng.uniform(20, 60), rng.uniform(0, 2 * np.pi)
                x, y = x + step * np.cos(ang), y + step * np.sin(ang)
                pts.append((x, y))
            f.write('%d,"LINESTRING (%s)"\n' % (k, ",".join("%.3f %.3f" % p for p in pts)))
    json = os.path.join(work, "lines.geojson")
    subprocess.run(["ogr2ogr", "-f", "GeoJSON", "-a_srs", "EPSG:32649", "-lco", "RFC7946=NO", json,
                    os.path.join(work, "lines.csv"), "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"],
                   check=True)
    return json


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--lines", type=int, default=2000)
    ap.add_argument("--vertices", type=int, default=5)
    ap.add_argument("--cpus", default="2-7")
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    exe = os.path.join(os.path.abspath(a.build), "bench", "bench_pipe_network")
    pin = ["taskset", "-c", a.cpus]
    work = tempfile.mkdtemp(prefix="openline-")
    json = write_lines(work, a.lines, a.vertices)
    subprocess.run("'%s' '%s' dem > dem.asc && gdal_translate -q -a_srs EPSG:32649 -ot Float64 dem.asc dem.tif"
                   % (sys.executable, FIXTURE), shell=True, cwd=work, check=True)
    dem = os.path.join(work, "dem.tif")
    ours, ours_proc, peer = [], [], []
    for _ in range(a.repeat):
        t0 = time.perf_counter()
        out = subprocess.run(pin + [exe, "openline", dem, json], check=True, capture_output=True, text=True).stdout
        ours_proc.append(time.perf_counter() - t0)
        segments, secs, rss = out.split()
        ours.append(float(secs))
        t0 = time.perf_counter()
        with open(os.devnull, "w") as null:
            subprocess.run(pin + ["ogrinfo", "-al", json], check=True, stdout=null)
        peer.append(time.perf_counter() - t0)
    print("file: %d lines of %d vertices, GeoJSON %.1f MB; CPUs %s" % (
        a.lines, a.vertices, os.path.getsize(json) / 1e6, a.cpus))
    print("ours OpenLine: %s segments, in process %s s, whole process %s s, peak RSS %s kB" % (
        segments, ", ".join("%.3f" % v for v in ours), ", ".join("%.3f" % v for v in ours_proc), rss))
    print("ogrinfo -al: %s s" % ", ".join("%.3f" % v for v in peer))
    print("ratio ours (in process) / ogrinfo: %s" % ", ".join("%.1f" % (o / p) for o, p in zip(ours, peer)))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
