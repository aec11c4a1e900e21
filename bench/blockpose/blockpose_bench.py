#!/usr/bin/python3
"""The whole block: `blockpose` beside COLMAP's point_triangulator +
bundle_adjuster given the same observations and start poses.

    /usr/bin/python3 bench/blockpose/blockpose_bench.py BUILD [--cpus 0-3]

Makes the generated project of the tests (testing/photoscene/blockproject.py,
3 x 12 images, ~4,000 tie points, 0.5 px, GPS 2 m, attitude 1 deg), runs
`BUILD/bin/blockpose --no-control` (relative orientation, resections, bundle
runs, GPS adjustment) and, on the same tie observations with the OrPOS poses
as start, COLMAP's point_triangulator then bundle_adjuster. Prints process
seconds and the final RMS reprojection distance over the observations each
final block keeps, measured by the same NumPy code. COLMAP is a benchmark
peer only; without it that side is skipped.
"""
import argparse
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.spatial.transform import Rotation

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testing", "photoscene"))
sys.path.insert(0, os.path.join(HERE, "..", "bundler"))
import blockproject as bp  # noqa: E402
import photoscene as ps  # noqa: E402
from bundler_bench import FLIP  # noqa: E402


def our_final_rms(work):
    """RMS over the observations of the last point file through the adjuster's outputs."""
    rows = []
    for line in open(os.path.join(work, "out_motion.txt"), encoding="utf-8"):
        f = line.split()
        if len(f) >= 19:
            rows.append([float(x) for x in f[:17]])
    pts = {}
    for line in open(os.path.join(work, "out_struction.txt"), encoding="utf-8"):
        f = line.split()
        if len(f) == 4:
            pts[f[0]] = np.array([float(x) for x in f[1:]])
    d2 = []
    for line in open(os.path.join(work, "in_pts.txt"), encoding="utf-8"):
        f = line.split()
        if not f or f[0].startswith("#") or f[-1] not in pts:
            continue
        X = pts[f[-1]][None, :]
        for k in range(int(f[3])):
            r = rows[int(f[4 + 3 * k])]
            u, v, _ = ps.project(np.array(r[0:3]), ps.rotation_from_file_quaternion(r[10:14]), np.array(r[14:17]), X)
            d2.append((u[0] - float(f[5 + 3 * k])) ** 2 + (v[0] - float(f[6 + 3 * k])) ** 2)
    return float(np.sqrt(np.mean(d2))), len(d2)


def colmap_final_rms(folder):
    """RMS over the observations of a COLMAP text model's tracks."""
    cam = [l for l in open(os.path.join(folder, "cameras.txt")) if l.strip() and not l.startswith("#")][0].split()
    f, cx, cy = (float(x) for x in cam[4:7])
    points = {}
    for line in open(os.path.join(folder, "points3D.txt")):
        if line.strip() and not line.startswith("#"):
            v = line.split()
            points[int(v[0])] = np.array([float(x) for x in v[1:4]])
    lines = [l for l in open(os.path.join(folder, "images.txt")) if not l.startswith("#")]
    d2 = []
    for head, pts in zip(lines[0::2], lines[1::2]):
        h = head.split()
        w, x, y, z = (float(a) for a in h[1:5])
        R = Rotation.from_quat([x, y, z, w]).as_matrix()
        t = np.array([float(a) for a in h[5:8]])
        v = np.array(pts.split(), dtype=float).reshape(-1, 3)
        v = v[v[:, 2] >= 0]
        for u, r, pid in v:
            p = R @ points[int(pid)] + t
            d2.append((f * p[0] / p[2] + cx - u) ** 2 + (f * p[1] / p[2] + cy - r) ** 2)
    return float(np.sqrt(np.mean(d2))), len(d2), len(points)


def colmap_inputs(folder, keep, colmap, cpus):
    block, ties, starts = keep["block"], keep["ties"], keep["starts"]
    K, W, H = block["K"], block["width"], block["height"]
    cams = block["cams"]
    db = os.path.join(folder, "database.db")
    run([colmap, "database_creator", "--database_path", db], cpus)
    con = sqlite3.connect(db)
    con.execute("INSERT INTO cameras VALUES (1, 0, ?, ?, ?, 1)",
                (W, H, np.array([K[0], K[1], H - K[2]], np.float64).tobytes()))
    index = {}
    for i, c in enumerate(cams):
        mine = ties[ties["c"] == i]
        index[i] = {int(p): k for k, p in enumerate(mine["p"])}
        con.execute("INSERT INTO images (image_id, name, camera_id) VALUES (?, ?, 1)", (i + 1, c["name"]))
        kp = np.column_stack([mine["u"], H - mine["v"]]).astype(np.float32)
        con.execute("INSERT INTO keypoints VALUES (?, ?, 2, ?)", (i + 1, len(kp), kp.tobytes()))
    for i in range(len(cams)):
        for j in range(i + 1, len(cams)):
            common = sorted(set(index[i]) & set(index[j]))
            if len(common) < 10:
                continue
            m = np.array([[index[i][p], index[j][p]] for p in common], np.uint32)
            pair = (i + 1) * 2147483647 + (j + 1)
            con.execute("INSERT INTO matches VALUES (?, ?, 2, ?)", (pair, len(m), m.tobytes()))
            con.execute("INSERT INTO two_view_geometries (pair_id, rows, cols, data, config) VALUES (?, ?, 2, ?, 2)",
                        (pair, len(m), m.tobytes()))
    con.commit()
    con.close()
    model = os.path.join(folder, "start")
    os.makedirs(model, exist_ok=True)
    with open(os.path.join(model, "cameras.txt"), "w") as f:
        f.write("1 SIMPLE_PINHOLE %d %d %.10f %.10f %.10f\n" % (W, H, K[0], K[1], H - K[2]))
    with open(os.path.join(model, "images.txt"), "w") as f:
        for i, (c, (C, R)) in enumerate(zip(cams, starts)):
            Rc = FLIP @ R
            t = -Rc @ C
            x, y, z, w = Rotation.from_matrix(Rc).as_quat()
            f.write("%d %.12f %.12f %.12f %.12f %.10f %.10f %.10f 1 %s\n\n" % (i + 1, w, x, y, z, *t, c["name"]))
    open(os.path.join(model, "points3D.txt"), "w").close()
    return db, model


def run(cmd, cpus):
    pin = ["taskset", "-c", cpus] if shutil.which("taskset") else []
    start = time.perf_counter()
    done = subprocess.run(pin + cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("%s failed: %s" % (cmd[0], (done.stdout + done.stderr)[-2000:]))
    return time.perf_counter() - start


def main():
    a = argparse.ArgumentParser()
    a.add_argument("build")
    a.add_argument("--cpus", default="0-3")
    args = a.parse_args()
    folder = tempfile.mkdtemp(prefix="blockpose_bench_")
    proj = os.path.join(folder, "proj")
    keep = {}
    info = bp.make(proj, stash=keep)
    print("block: %d images, %d tie points, %d observations" % (info["cameras"], info["points"], info["observations"]))
    ours = run([os.path.join(args.build, "bin", "blockpose"), "--no-control", proj], args.cpus)
    rms, n = our_final_rms(os.path.join(proj, "work"))
    print("ours:   process %.2f s, final RMS %.4f px over %d observations" % (ours, rms, n))
    colmap = shutil.which("colmap")
    if not colmap:
        print("colmap is not installed: the COLMAP side is skipped")
        return
    db, start = colmap_inputs(folder, keep, colmap, args.cpus)
    tri, ba, txt = (os.path.join(folder, n) for n in ("tri", "ba", "txt"))
    for d in (tri, ba, txt):
        os.makedirs(d, exist_ok=True)
    t1 = run([colmap, "point_triangulator", "--database_path", db, "--image_path", folder, "--input_path", start,
              "--output_path", tri], args.cpus)
    t2 = run([colmap, "bundle_adjuster", "--input_path", tri, "--output_path", ba,
              "--BundleAdjustment.refine_focal_length", "0", "--BundleAdjustment.refine_principal_point", "0",
              "--BundleAdjustment.refine_extra_params", "0"], args.cpus)
    run([colmap, "model_converter", "--input_path", ba, "--output_path", txt, "--output_type", "TXT"], args.cpus)
    c_rms, cn, cp = colmap_final_rms(txt)
    print("colmap: process %.2f s (point_triangulator %.2f s + bundle_adjuster %.2f s), final RMS %.4f px over %d "
          "observations, %d points" % (t1 + t2, t1, t2, c_rms, cn, cp))
    print("ratio (ours / colmap): time %.2f, RMS %.3f" % (ours / (t1 + t2), rms / c_rms))


if __name__ == "__main__":
    main()
