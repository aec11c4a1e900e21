#!/usr/bin/python3
"""The overlay mosaic as a user makes it, whole run against whole run:
`tilestitch overlay FOLDER OUT.tif --wait 0` over a folder of drone JPEGs
(EXIF GPS, DJI XMP attitude) beside `gdalwarp -r near` over VRTs that give
each JPEG the same placement (its rotated geotransform), both pinned to the
same cores, run in turn, medians; wall time and peak memory from
/usr/bin/time.

    /usr/bin/python3 bench/tilestitch/overlay_runs_bench.py build [--runs 3] [--cpus 0,1]

Sizes: 25, 50 and 100 JPEGs of 1000 x 750 pixels at 0.05 m in a serpentine
flight, random headings, mosaic at 0.05 m; the growth exponent k
(time ~ images^k) is fitted over them.
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "testing", "aerialscene"))
sys.path.insert(0, os.path.dirname(HERE))

import numpy as np  # noqa: E402
import aerialscene as a  # noqa: E402
from wholeruns import growth, timed  # noqa: E402

W, H, GSD = 1000, 750, 0.05


def make_flight(folder, count):
    """count JPEGs of one orthophoto and a VRT each with its placement."""
    os.makedirs(folder)
    side = int(math.ceil(math.sqrt(count)))
    step = 30.0
    span = step * side + 60
    img = a.ortho(int(span / GSD), int(span / GSD), 3)
    west, north = 447000.0, 5412000.0 + span
    rng = np.random.default_rng(7)
    rows = []
    for k in range(count):
        j, i = divmod(k, side)
        ii = i if j % 2 == 0 else side - 1 - i
        ec, nc = west + 30 + step * ii, north - 30 - step * j
        yaw = float(rng.uniform(0, 360))
        tile = a.overlay_tile(img, GSD, west, north, ec, nc, yaw, W, H, GSD)
        p = os.path.join(folder, "DJI_%04d.JPG" % (k + 1))
        a.write_jpeg(p, tile)
        rows.append((p, ec, nc, yaw))
    lonlat = a.utm_to_lonlat([(r[1], r[2]) for r in rows], 33)
    a.tag_images([(p, lon, lat, 100.0, yaw, -90.0, 0.0, 8.8) for (p, _, _, yaw), (lon, lat) in zip(rows, lonlat)])
    vrts = []
    for p, ec, nc, yaw in rows:
        th = yaw / 180 * math.pi
        c, sn = math.cos(th), math.sin(th)
        gt = (ec - GSD * c * W / 2 + GSD * sn * H / 2, GSD * c, -GSD * sn,
              nc + GSD * sn * W / 2 + GSD * c * H / 2, -GSD * sn, -GSD * c)
        v = p[:-4] + ".vrt"
        subprocess.run(["gdal_translate", "-q", "-of", "VRT", "-a_srs", "EPSG:32633", "-a_ullr",
                        "0", "1", "1", "0", p, v], check=True)
        text = open(v).read()
        start = text.index("<GeoTransform>")
        end = text.index("</GeoTransform>") + len("</GeoTransform>")
        text = text[:start] + "<GeoTransform>%s</GeoTransform>" % ", ".join("%.10f" % x for x in gt) + text[end:]
        open(v, "w").write(text)
        vrts.append(v)
    return vrts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cpus", default="0,1")
    ap.add_argument("--sizes", default="25,50,100")
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "overlay_runs_bench"))
    o = ap.parse_args()
    ours = os.path.join(os.path.abspath(o.build), "bin", "tilestitch")
    rows = {}
    for n in [int(v) for v in o.sizes.split(",")]:
        folder = os.path.join(o.work, "flight%d" % n)
        jpgs = os.path.join(folder, "jpg")
        if not os.path.isdir(jpgs):
            vrts = make_flight(jpgs, n)
            os.makedirs(os.path.join(folder, "vrt"), exist_ok=True)
            for v in vrts:  # JPEGs alone in the watched folder
                os.rename(v, os.path.join(folder, "vrt", os.path.basename(v)))
            for v in os.listdir(os.path.join(folder, "vrt")):
                p = os.path.join(folder, "vrt", v)
                t = open(p).read().replace('relativeToVRT="1">DJI_', 'relativeToVRT="1">../jpg/DJI_')
                open(p, "w").write(t)
        vrts = sorted(os.path.join(folder, "vrt", v) for v in os.listdir(os.path.join(folder, "vrt")))
        out_ours = os.path.join(folder, "ours.tif")
        out_peer = os.path.join(folder, "peer.tif")
        cmds = {
            "ours": [ours, "overlay", jpgs, out_ours, "--src-gsd", str(GSD), "--gsd", str(GSD), "--wait", "0"],
            "peer": ["gdalwarp", "-q", "-overwrite", "-r", "near", "-tr", str(GSD), str(GSD), "-dstnodata", "0"]
            + vrts + [out_peer],
        }

        def clean():
            for p in (out_ours, out_ours[:-4] + ".tfw", out_peer):
                if os.path.exists(p):
                    os.remove(p)
        for cmd in cmds.values():
            clean()
            timed(cmd, o.cpus)
        got = {k: [] for k in cmds}
        for _ in range(o.runs):
            for k, cmd in cmds.items():
                clean()
                got[k].append(timed(cmd, o.cpus))
        rows[n] = {k: (statistics.median(x[0] for x in v), max(x[1] for x in v)) for k, v in got.items()}
    print("cores %s, %d runs each, medians; load %.1f" % (o.cpus, o.runs, os.getloadavg()[0]))
    print("%-7s %9s %9s %9s %9s %7s" % ("images", "ours s", "ours MiB", "peer s", "peer MiB", "ratio"))
    for n, r in rows.items():
        print("%-7d %9.3f %9.1f %9.3f %9.1f %7.2f" % (n, r["ours"][0], r["ours"][1], r["peer"][0], r["peer"][1],
                                                    r["ours"][0] / r["peer"][0]))
    sizes = sorted(rows)
    for k in ("ours", "peer"):
        print("growth %-5s k = %.2f" % (k, growth(sizes, [rows[s][k][0] for s in sizes])))


if __name__ == "__main__":
    sys.exit(main())
