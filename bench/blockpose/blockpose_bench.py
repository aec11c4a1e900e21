#!/usr/bin/python3
"""The block adjusted from the same start beside COLMAP: Blockpose's track
intersection and bundle run against COLMAP's point_triangulator +
bundle_adjuster, given the same observations and the same start poses.

    /usr/bin/python3 bench/blockpose/blockpose_bench.py BUILD [--cpus 0-3] [--repeat 3]
        [--rotation-deg 0.2] [--centre-m 0.5] [--colmap-tolerance 1e-6]

Makes the generated project of the tests (testing/photoscene/blockproject.py,
3 x 12 images, ~4,000 tie points at 0.5 px) and moves the true poses at
random (rotation and centre noise per axis); both sides start from these
poses and hold the intrinsics:
- ours: BUILD/bench/bench_blockpose adjust (tracks intersected from the
  poses, then one bundle run with error-point removal);
- COLMAP: point_triangulator with its thresholds set to ours (reprojection
  150 px, ray angle 0.25 degrees, two-view tracks kept, no intrinsics
  refined), then bundle_adjuster (its default function tolerance is 0, so it
  iterates until its steps vanish; --colmap-tolerance gives it the
  adjuster's 1e-6).
Prints whole-process seconds (medians of alternating runs), the final RMS
reprojection distance over the observations each final block keeps, both
counted and measured by the same NumPy code, and the camera centres' RMS from
the truth after a similarity. For context, ours also orients the block from
the tie points alone (blockpose --no-control). COLMAP is a benchmark peer
only; without it that side is skipped.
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
    """RMS over the observations of the last point file through the adjuster's
    outputs; the observation count; the camera centres by image."""
    rows, centres = [], {}
    for line in open(os.path.join(work, "out_motion.txt"), encoding="utf-8"):
        f = line.split()
        if len(f) >= 19:
            rows.append([float(x) for x in f[:17]])
            centres[f[-1]] = np.array(rows[-1][14:17])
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
    return float(np.sqrt(np.mean(d2))), len(d2), centres


def colmap_final_rms(folder):
    """RMS over the observations of a COLMAP text model's tracks; the
    observation and point counts; the camera centres by image."""
    cam = [l for l in open(os.path.join(folder, "cameras.txt")) if l.strip() and not l.startswith("#")][0].split()
    f, cx, cy = (float(x) for x in cam[4:7])
    points = {}
    for line in open(os.path.join(folder, "points3D.txt")):
        if line.strip() and not line.startswith("#"):
            v = line.split()
            points[int(v[0])] = np.array([float(x) for x in v[1:4]])
    lines = [l for l in open(os.path.join(folder, "images.txt")) if not l.startswith("#")]
    d2, centres = [], {}
    for head, pts in zip(lines[0::2], lines[1::2]):
        h = head.split()
        w, x, y, z = (float(a) for a in h[1:5])
        R = Rotation.from_quat([x, y, z, w]).as_matrix()
        t = np.array([float(a) for a in h[5:8]])
        centres[h[9]] = -R.T @ t
        v = np.array(pts.split(), dtype=float).reshape(-1, 3)
        v = v[v[:, 2] >= 0]
        for u, r, pid in v:
            p = R @ points[int(pid)] + t
            d2.append((f * p[0] / p[2] + cx - u) ** 2 + (f * p[1] / p[2] + cy - r) ** 2)
    return float(np.sqrt(np.mean(d2))), len(d2), len(points), centres


def write_poses(path, cams):
    """bench_blockpose's pose file: image, the camera row's quaternion, centre."""
    with open(path, "w") as f:
        for c in cams:
            f.write("%s %s %s\n" % (c["name"], " ".join("%.15f" % q for q in ps.file_quaternion(c["R"])),
                                    " ".join("%.10f" % x for x in c["C"])))
    return path


def centre_rms(block, centres):
    """Camera centres' RMS distance from the truth after a similarity."""
    names = [c["name"] for c in block["cams"] if c["name"] in centres]
    truth = np.array([c["C"] for c in block["cams"] if c["name"] in centres])
    est = np.array([centres[n] for n in names])
    s, R, T = bp.similarity(est, truth)
    return float(np.sqrt(((truth - (s * est @ R.T + T)) ** 2).sum(1).mean())), len(names)


def colmap_inputs(folder, keep, starts, colmap, cpus):
    """The tie observations as a COLMAP database with verified matches and the
    start poses as a text model without points."""
    block, ties = keep["block"], keep["ties"]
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
            if not common:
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


# COLMAP's triangulation and filters set to ours: the track intersection
# accepts a view within 150 px and a pair whose rays meet at 0.25 degrees or
# more, intersects two-view tracks, and the intrinsics are held.
COLMAP_TRIANGULATION = ["--Mapper.ba_refine_focal_length", "0", "--Mapper.ba_refine_principal_point", "0",
                        "--Mapper.ba_refine_extra_params", "0", "--Mapper.tri_ignore_two_view_tracks", "0",
                        "--Mapper.tri_min_angle", "0.25", "--Mapper.filter_min_tri_angle", "0.25",
                        "--Mapper.tri_create_max_angle_error", "3", "--Mapper.tri_continue_max_angle_error", "3",
                        "--Mapper.tri_merge_max_reproj_error", "150", "--Mapper.tri_complete_max_reproj_error", "150",
                        "--Mapper.filter_max_reproj_error", "150"]
COLMAP_ADJUSTMENT = ["--BundleAdjustment.refine_focal_length", "0", "--BundleAdjustment.refine_principal_point", "0",
                     "--BundleAdjustment.refine_extra_params", "0"]


def run(cmd, cpus, output=None):
    """Whole-process seconds; `output` (a list) receives the process's output."""
    pin = ["taskset", "-c", cpus] if shutil.which("taskset") else []
    start = time.perf_counter()
    done = subprocess.run(pin + cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("%s failed: %s" % (cmd[0], (done.stdout + done.stderr)[-2000:]))
    if output is not None:
        output.append(done.stdout + done.stderr)
    return time.perf_counter() - start


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def main():
    a = argparse.ArgumentParser()
    a.add_argument("build")
    a.add_argument("--cpus", default="0-3")
    a.add_argument("--repeat", type=int, default=3)
    a.add_argument("--rotation-deg", type=float, default=0.2)
    a.add_argument("--centre-m", type=float, default=0.5)
    a.add_argument("--colmap-tolerance", type=float, default=0.0)
    args = a.parse_args()
    folder = tempfile.mkdtemp(prefix="blockpose_bench_")
    proj = os.path.join(folder, "proj")
    keep = {}
    info = bp.make(proj, stash=keep)
    block = keep["block"]
    moved, _ = ps.perturb(block, rot_deg=args.rotation_deg, centre_m=args.centre_m, point_m=0.0, seed=11)
    starts = [(c["C"], c["R"]) for c in moved]
    poses = write_poses(os.path.join(folder, "poses.txt"), moved)
    given = info["observations"]
    print("block: %d images, %d tie points, %d observations; start poses moved by %.2f deg and %.2f m per axis"
          % (info["cameras"], info["points"], given, args.rotation_deg, args.centre_m))
    print("start: centres %.3f m RMS from the truth after a similarity" %
          centre_rms(block, {c["name"]: c["C"] for c in moved})[0])

    whole = run([os.path.join(args.build, "bin", "blockpose"), "--no-control", proj], args.cpus)
    w_rms, w_n, w_centres = our_final_rms(os.path.join(proj, "work"))
    print("context, ours from the tie points alone (blockpose --no-control): process %.2f s, final RMS %.4f px "
          "over %d observations, centres %.3f m" % (whole, w_rms, w_n, centre_rms(block, w_centres)[0]))

    colmap = shutil.which("colmap")
    if colmap:
        db, start = colmap_inputs(folder, keep, starts, colmap, args.cpus)
    else:
        print("colmap is not installed: the COLMAP side is skipped")
    ours_t, cm_t, cm_tri, cm_ba, reports = [], [], [], [], []
    work = os.path.join(folder, "ours")
    tri, ba = (os.path.join(folder, n) for n in ("tri", "ba"))
    for _ in range(args.repeat):
        ours_t.append(run([os.path.join(args.build, "bench", "bench_blockpose"), "adjust",
                           os.path.join(proj, "area1.lst"), poses, fresh(work)], args.cpus))
        if not colmap:
            continue
        t1 = run([colmap, "point_triangulator", "--database_path", db, "--image_path", folder, "--input_path", start,
                  "--output_path", fresh(tri)] + COLMAP_TRIANGULATION, args.cpus)
        t2 = run([colmap, "bundle_adjuster", "--input_path", tri, "--output_path", fresh(ba),
                  "--BundleAdjustment.function_tolerance", repr(args.colmap_tolerance)] + COLMAP_ADJUSTMENT, args.cpus,
                 reports)
        cm_tri.append(t1)
        cm_ba.append(t2)
        cm_t.append(t1 + t2)
    median = lambda v: sorted(v)[len(v) // 2]  # noqa: E731
    rms, n, centres = our_final_rms(work)
    print("ours:   process %.2f s, final RMS %.4f px over %d of %d observations, centres %.3f m"
          % (median(ours_t), rms, n, given, centre_rms(block, centres)[0]))
    if not colmap:
        shutil.rmtree(folder, ignore_errors=True)
        return
    txt = fresh(os.path.join(folder, "txt"))
    run([colmap, "model_converter", "--input_path", ba, "--output_path", txt, "--output_type", "TXT"], args.cpus)
    c_rms, cn, cp, c_centres = colmap_final_rms(txt)
    iterations = [l.split(":")[1].strip() for l in reports[-1].splitlines() if l.strip().startswith("Iterations")]
    print("colmap: process %.2f s (point_triangulator %.2f s + bundle_adjuster %.2f s, %s iterations), final RMS "
          "%.4f px over %d of %d observations (%d points), centres %.3f m"
          % (median(cm_t), median(cm_tri), median(cm_ba), iterations[-1] if iterations else "?", c_rms, cn, given, cp,
             centre_rms(block, c_centres)[0]))
    print("ratio (ours / colmap): time %.2f, RMS %.3f, observations %.3f"
          % (median(ours_t) / median(cm_t), rms / c_rms, n / cn))
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
