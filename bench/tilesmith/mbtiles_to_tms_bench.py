#!/usr/bin/python3
"""MBTiles to TMS: Tilesmith's conversion beside its I/O floor and gdal2tiles.

    /usr/bin/python3 bench/tilesmith/mbtiles_to_tms_bench.py build [--zoom 11] \
        [--threads 1,2,4,8,31] [--cpus 2-7] [--repeat 3]

The store is made with GDAL (platform/earth/tests/fixtures/make_tiles.py: a
patterned raster over 113..117 E, 29..32 N cut into PNG tiles at --zoom with
overviews down to one tile). For each thread count N, alternating, medians of
--repeat runs, all pinned to --cpus:
  ours   build/bench/bench_mbtiles_to_tms (tilesmith::mbtilesToTms, N threads),
         timed in its process;
  peer   gdal2tiles.py -z MIN-MAX --processes=N over the same store, whole
         process;
and once the floor: Python sqlite3 reading every tile blob and writing it
unchanged as z/x/y.png (no decoding, no encoding).
"""
import argparse
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE = os.path.join(HERE, "..", "..", "platform", "earth", "tests", "fixtures", "make_tiles.py")


def count_png(folder):
    return sum(f.endswith(".png") for _, _, fs in os.walk(folder) for f in fs)


def blob_dump(store, out):
    con = sqlite3.connect(store)
    n = 0
    for z, x, y, data in con.execute("SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles"):
        d = os.path.join(out, str(z), str(x))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "%d.png" % y), "wb") as f:
            f.write(data)
        n += 1
    con.close()
    return n


def median(values):
    return sorted(values)[len(values) // 2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--zoom", type=int, default=11)
    ap.add_argument("--threads", default="1,2,4,8,31")
    ap.add_argument("--cpus", default="2-7")
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    exe = os.path.join(os.path.abspath(a.build), "bench", "bench_mbtiles_to_tms")
    work = tempfile.mkdtemp(prefix="mbtiles-to-tms-")
    store = os.path.join(work, "store.mbtiles")
    subprocess.run([sys.executable, MAKE, store, str(a.zoom), "113", "29", "117", "32"], check=True)
    con = sqlite3.connect(store)
    zmin, zmax, rows = con.execute("SELECT MIN(zoom_level), MAX(zoom_level), COUNT(*) FROM tiles").fetchone()
    con.close()
    print("store: %d tiles, levels %d-%d; CPUs %s; medians of %d" % (rows, zmin, zmax, a.cpus, a.repeat))

    floor = []
    for _ in range(a.repeat):
        out = os.path.join(work, "dump")
        shutil.rmtree(out, ignore_errors=True)
        t0 = time.perf_counter()
        n = blob_dump(store, out)
        floor.append(time.perf_counter() - t0)
    print("floor  Python sqlite3 blob dump: %d tiles %.3f s %.0f tiles/s" % (n, median(floor), n / median(floor)))

    print("%7s | %-28s | %-28s | %s" % ("threads", "ours tiles, s, tiles/s", "gdal2tiles tiles, s, tiles/s",
                                         "ratio ours/peer (tiles/s)"))
    for threads in [int(t) for t in a.threads.split(",")]:
        ours, peer = [], []
        ours_n = peer_n = 0
        for _ in range(a.repeat):
            out = os.path.join(work, "ours")
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            r = subprocess.run(["taskset", "-c", a.cpus, exe, store, os.path.join(out, "tilemapresource.xml"),
                                str(threads)], check=True, capture_output=True, text=True)
            ours_n, secs = r.stdout.split()
            ours_n = int(ours_n)
            ours.append(float(secs))
            out = os.path.join(work, "gdal2tiles")
            shutil.rmtree(out, ignore_errors=True)
            t0 = time.perf_counter()
            subprocess.run(["taskset", "-c", a.cpus, "gdal2tiles.py", "-q", "-w", "none", "-z",
                            "%d-%d" % (zmin, zmax), "--processes=%d" % threads, store, out], check=True)
            peer.append(time.perf_counter() - t0)
            peer_n = count_png(out)
        o, p = median(ours), median(peer)
        print("%7d | %6d %8.3f %10.0f | %6d %8.3f %10.0f | %.2f" % (threads, ours_n, o, ours_n / o, peer_n, p,
                                                                 peer_n / p, (ours_n / o) / (peer_n / p)))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
