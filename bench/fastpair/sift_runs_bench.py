#!/usr/bin/python3
"""The CPU SIFT detector beside OpenCV's SIFT, whole run against whole run:
`fastpair_strip_bench --sift-only IMAGE ours 1` (`DetectSiftFeatures`) and
`fastpair_strip_bench --sift-only IMAGE opencv 1` (OpenCV's
`SIFT::detectAndCompute` with its defaults), each its own process (start-up,
reading the image and the detector; one thread), both pinned to the same
core, run in turn, medians; wall time and peak memory from /usr/bin/time.

    /usr/bin/python3 bench/fastpair/sift_runs_bench.py build [--runs 3] [--cpus 5]

Frames: textured orthophotos (`testing/aerialscene`, seed 5) of 816 x 612,
1600 x 1200 and 3200 x 2400 pixels (0.5, 1.9 and 7.7 megapixels); the
growth exponent k (time ~ megapixels^k) is fitted over them.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "testing", "aerialscene"))
sys.path.insert(0, os.path.dirname(HERE))

import cv2  # noqa: E402
import aerialscene as a  # noqa: E402
from wholeruns import growth, timed  # noqa: E402

SIZES = {"0.5": (816, 612), "1.9": (1600, 1200), "7.7": (3200, 2400)}


def features(cmd, cpus):
    """The feature count a run of cmd on cores cpus prints."""
    out = subprocess.run(["taskset", "-c", cpus] + cmd, stdout=subprocess.PIPE, text=True, check=True).stdout
    return int(re.search(r"(\d+) features", out).group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cpus", default="5")
    ap.add_argument("--sizes", default=",".join(SIZES))
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "sift_runs_bench"))
    o = ap.parse_args()
    prog = os.path.join(os.path.abspath(o.build), "bin", "fastpair_strip_bench")
    os.makedirs(o.work, exist_ok=True)
    rows = {}
    for mp in o.sizes.split(","):
        w, h = SIZES[mp]
        image = os.path.join(o.work, "frame_%dx%d.png" % (w, h))
        if not os.path.exists(image):
            cv2.imwrite(image, cv2.cvtColor(a.ortho(w, h, 5), cv2.COLOR_RGB2BGR))
        cmds = {side: [prog, "--sift-only", image, side, "1"] for side in ("ours", "opencv")}
        counts = {side: features(cmd, o.cpus) for side, cmd in cmds.items()}  # also the warm-up
        got = {side: [] for side in cmds}
        for _ in range(o.runs):
            for side, cmd in cmds.items():
                got[side].append(timed(cmd, o.cpus))
        rows[mp] = {side: (statistics.median(x[0] for x in v), max(x[1] for x in v), counts[side])
                    for side, v in got.items()}
    print("core %s, %d runs each, medians; load %.1f" % (o.cpus, o.runs, os.getloadavg()[0]))
    print("%-6s %9s %9s %9s %9s %9s %9s %7s" % ("MP", "ours s", "ours MiB", "features", "OpenCV s", "MiB",
                                                 "features", "ratio"))
    for mp, r in rows.items():
        print("%-6s %9.3f %9.0f %9d %9.3f %9.0f %9d %7.2f" % (mp, r["ours"][0], r["ours"][1], r["ours"][2],
                                                               r["opencv"][0], r["opencv"][1], r["opencv"][2],
                                                               r["ours"][0] / r["opencv"][0]))
    sizes = [float(mp) for mp in rows]
    for side in ("ours", "opencv"):
        print("%s: time ~ MP^%.2f, memory ~ MP^%.2f" % (side, growth(sizes, [r[side][0] for r in rows.values()]),
                                                         growth(sizes, [r[side][1] for r in rows.values()])))


if __name__ == "__main__":
    main()
