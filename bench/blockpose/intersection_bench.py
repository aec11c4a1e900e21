#!/usr/bin/python3
"""Track intersection: Blockpose's QFJH_new beside OpenCV's triangulatePoints
on the same observations and poses.

    /usr/bin/python3 bench/blockpose/intersection_bench.py BUILD [--cpus 2] [--repeat 5] [--points 4000]

Makes the generated project of the tests (testing/photoscene/blockproject.py,
3 x 12 images, 0.5 px noise) and gives both the true poses. Ours:
BUILD/bench/bench_blockpose intersect times CVoxCube2Sb::QFJH_new in its process
(every pair of views of a track intersected (linear solve, then a MINPACK
refinement), base, angle and plane tests, the mean, every view checked by
its reprojection). OpenCV: cv2.triangulatePoints (linear, homogeneous) on
the same pairs, one call per image pair over all tracks the pair shares,
then the mean per track; the pair grouping is made before the clock starts.
Tracks of 2 to 40 views, as ours. Both pinned to one CPU; medians of the
repeats. Prints points per second, pairs per second and the RMS distance of
the points from the truth.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testing", "photoscene"))
sys.path.insert(0, os.path.join(HERE, "..", "bundler"))
import blockproject as bp  # noqa: E402
from blockpose_bench import write_poses  # noqa: E402
from bundler_bench import FLIP  # noqa: E402


def opencv_inputs(keep):
    """Projection matrices (OpenCV's camera frame, rows downward) and, per
    image pair, the track indices and the two views' image points."""
    block, ties = keep["block"], keep["ties"]
    K, H = block["K"], block["height"]
    Kcv = np.array([[K[0], 0, K[1]], [0, K[0], H - K[2]], [0, 0, 1.0]])
    Ps = []
    for c in block["cams"]:
        R = FLIP @ c["R"]
        Ps.append(Kcv @ np.hstack([R, (-R @ c["C"])[:, None]]))
    counts = np.bincount(ties["p"])
    kept = ties[(counts[ties["p"]] >= 2) & (counts[ties["p"]] <= 40)]
    points = np.unique(kept["p"])
    track = np.searchsorted(points, kept["p"])
    groups = {}
    start = 0
    while start < len(kept):
        end = start
        while end < len(kept) and kept["p"][end] == kept["p"][start]:
            end += 1
        for a in range(start, end):
            for b in range(a + 1, end):
                groups.setdefault((kept["c"][a], kept["c"][b]), []).append((track[a], a, b))
        start = end
    pairs = []
    for (ci, cj), rows in groups.items():
        rows = np.array(rows)
        a, b = rows[:, 1], rows[:, 2]
        x1 = np.vstack([kept["u"][a], H - kept["v"][a]]).astype(np.float64)
        x2 = np.vstack([kept["u"][b], H - kept["v"][b]]).astype(np.float64)
        pairs.append((Ps[ci], Ps[cj], x1, x2, rows[:, 0]))
    return points, pairs


def opencv_intersect(points, pairs):
    sums = np.zeros((len(points), 3))
    n = np.zeros(len(points))
    for P1, P2, x1, x2, idx in pairs:
        X = cv2.triangulatePoints(P1, P2, x1, x2)
        X = (X[:3] / X[3]).T
        np.add.at(sums, idx, X)
        np.add.at(n, idx, 1)
    return sums / n[:, None]


def rms_from_truth(P, names, X):
    return float(np.sqrt(((P[names] - X) ** 2).sum(1).mean()))


def main():
    a = argparse.ArgumentParser()
    a.add_argument("build")
    a.add_argument("--cpus", default="2")
    a.add_argument("--repeat", type=int, default=5)
    a.add_argument("--points", type=int, default=4000)
    args = a.parse_args()
    folder = tempfile.mkdtemp(prefix="intersection_bench_")
    proj = os.path.join(folder, "proj")
    keep = {}
    info = bp.make(proj, stash=keep, points=args.points)
    block = keep["block"]
    poses = write_poses(os.path.join(folder, "poses.txt"), block["cams"])
    print("block: %d images, %d tie points, %d observations" % (info["cameras"], info["points"],
                                                                info["observations"]))
    pin = ["taskset", "-c", args.cpus] if shutil.which("taskset") else []
    out = os.path.join(folder, "points.txt")
    done = subprocess.run(pin + [os.path.join(args.build, "bench", "bench_blockpose"), "intersect",
                                 os.path.join(proj, "area1.lst"), poses,
                                 str(args.repeat), out], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("bench_blockpose failed: " + done.stderr[-2000:])
    f = done.stdout.split()
    tracks, pairs, ours_points, ours_s = int(f[1]), int(f[3]), int(f[5]), float(f[7])
    ours = {}
    for line in open(out):
        v = line.split()
        ours[int(v[0][1:])] = [float(x) for x in v[1:]]
    names = np.array(sorted(ours))
    ours_rms = rms_from_truth(block["P"], names, np.array([ours[n] for n in names]))

    if pin:
        os.sched_setaffinity(0, {int(c) for c in args.cpus.replace("-", ",").split(",")})
    cv2.setNumThreads(1)
    points, cv_pairs = opencv_inputs(keep)
    times = []
    for _ in range(args.repeat):
        start = time.perf_counter()
        X = opencv_intersect(points, cv_pairs)
        times.append(time.perf_counter() - start)
    cv_s = sorted(times)[len(times) // 2]
    cv_pair_count = sum(p[4].size for p in cv_pairs)
    cv_rms = rms_from_truth(block["P"], points, X)

    print("ours:   %d tracks, %d pairs, %d points intersected in %.4f s: %.0f points/s, %.0f pairs/s, "
          "RMS from the truth %.4f m" % (tracks, pairs, ours_points, ours_s, ours_points / ours_s, pairs / ours_s,
                                         ours_rms))
    print("opencv: %d tracks, %d pairs, %d points intersected in %.4f s: %.0f points/s, %.0f pairs/s, "
          "RMS from the truth %.4f m" % (len(points), cv_pair_count, len(points), cv_s, len(points) / cv_s,
                                         cv_pair_count / cv_s, cv_rms))
    print("ratio (ours / opencv): points per second %.3f" % ((ours_points / ours_s) / (len(points) / cv_s)))
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
