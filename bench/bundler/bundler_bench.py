#!/usr/bin/python3
"""One adjuster call beside COLMAP's bundle_adjuster on the same problem.

    /usr/bin/python3 bench/bundler/bundler_bench.py BUILD_DIR [--work DIR]
        [--cameras-per-strip 25 --strips 20 --points 150000] [--cpus 0-3]
        [--colmap-tolerance 1e-6]

Makes a synthetic block (photoscene.py: 0.5 px noise, poses moved by 0.2
degrees and 0.5 m, points by 0.3 m, the first two cameras at the truth),
writes it as the adjuster's exchange files and as a COLMAP text model (one
SIMPLE_PINHOLE camera, intrinsics held), runs both pinned to the same CPUs
and measures every result with one reprojection RMS written here. COLMAP's
bundle_adjuster takes its default tolerances of 0 (it then runs to its 100
iteration limit) unless --colmap-tolerance is given; the README's figures
give both. Without COLMAP installed only the adjuster runs.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np
from scipy.spatial.transform import Rotation

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testing", "photoscene"))
import photoscene as ps  # noqa: E402

FLIP = np.diag([1.0, -1.0, -1.0])   # our camera frame (looks along -z, v up) to COLMAP's


def write_colmap(folder, cams, K, P, obs, width, height):
    """COLMAP text model of the same problem: R' = FLIP R, t' = -R' C,
    pixel (u, height - v), principal point (cx, height - cy)."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "cameras.txt"), "w") as f:
        f.write("1 SIMPLE_PINHOLE %d %d %.10f %.10f %.10f\n" % (width, height, K[0], K[1], height - K[2]))
    order = np.lexsort((obs["p"], obs["c"]))
    by_cam = obs[order]
    starts = np.searchsorted(by_cam["c"], np.arange(len(cams) + 1))
    point2d_index = np.empty(len(obs), int)
    with open(os.path.join(folder, "images.txt"), "w") as f:
        for i, c in enumerate(cams):
            R = FLIP @ c["R"]
            t = -R @ c["C"]
            x, y, z, w = Rotation.from_matrix(R).as_quat()
            f.write("%d %.12f %.12f %.12f %.12f %.10f %.10f %.10f 1 %s\n" % (i + 1, w, x, y, z, *t, c["name"]))
            rows = by_cam[starts[i]:starts[i + 1]]
            point2d_index[order[starts[i]:starts[i + 1]]] = np.arange(len(rows))
            f.write(" ".join("%.6f %.6f %d" % (r["u"], height - r["v"], r["p"] + 1) for r in rows) + "\n")
    pstarts = np.searchsorted(obs["p"], np.arange(len(P) + 1))
    with open(os.path.join(folder, "points3D.txt"), "w") as f:
        for p in range(len(P)):
            track = " ".join("%d %d" % (obs["c"][k] + 1, point2d_index[k]) for k in range(pstarts[p], pstarts[p + 1]))
            f.write("%d %.6f %.6f %.6f 128 128 128 0 %s\n" % (p + 1, P[p, 0], P[p, 1], P[p, 2], track))


def colmap_rms(folder):
    """RMS reprojection distance of a COLMAP text model over its tracks."""
    cam = open(os.path.join(folder, "cameras.txt")).read().split("\n")
    f, cx, cy = [float(x) for x in [l for l in cam if l and not l.startswith("#")][0].split()[4:7]]
    points = {}
    for line in open(os.path.join(folder, "points3D.txt")):
        if line.startswith("#") or not line.strip():
            continue
        v = line.split()
        points[int(v[0])] = np.array([float(x) for x in v[1:4]])
    lines = [l for l in open(os.path.join(folder, "images.txt")) if not l.startswith("#")]
    total, count = 0.0, 0
    for head, pts in zip(lines[0::2], lines[1::2]):
        h = head.split()
        w, x, y, z = [float(a) for a in h[1:5]]
        R = Rotation.from_quat([x, y, z, w]).as_matrix()
        t = np.array([float(a) for a in h[5:8]])
        v = np.array(pts.split(), dtype=float).reshape(-1, 3)
        v = v[v[:, 2] >= 0]
        X = np.array([points[int(i)] for i in v[:, 2]])
        p = X @ R.T + t
        du = f * p[:, 0] / p[:, 2] + cx - v[:, 0]
        dv = f * p[:, 1] / p[:, 2] + cy - v[:, 1]
        total += float((du ** 2 + dv ** 2).sum())
        count += len(v)
    return np.sqrt(total / count)


def our_rms(work, obs, K):
    cams = ps.read_cameras(os.path.join(work, "out_motion.txt"))
    names, xyz = ps.read_structure(os.path.join(work, "out_struction.txt"))
    index = {n: i for i, n in enumerate(names)}
    total, count = 0.0, 0
    for ci, name in enumerate(CAMERA_NAMES):
        R, C = cams[name]
        rows = obs[obs["c"] == ci]
        X = xyz[[index["P%d" % p] for p in rows["p"]]]
        u, v, _ = ps.project(K, R, C, X)
        total += float(((u - rows["u"]) ** 2 + (v - rows["v"]) ** 2).sum())
        count += len(rows)
    return np.sqrt(total / count)


def run(cmd, cpus):
    if cpus and shutil.which("taskset"):
        cmd = ["taskset", "-c", cpus] + cmd
    start = time.monotonic()
    done = subprocess.run(cmd, capture_output=True, text=True)
    return time.monotonic() - start, done


CAMERA_NAMES = []


def main():
    a = argparse.ArgumentParser()
    a.add_argument("build")
    a.add_argument("--work", default="/tmp/bundler_bench")
    a.add_argument("--strips", type=int, default=20)
    a.add_argument("--cameras-per-strip", type=int, default=25)
    a.add_argument("--points", type=int, default=150000)
    a.add_argument("--cpus", default="0-3")
    a.add_argument("--colmap-tolerance", type=float, default=None)
    a.add_argument("--repeat", type=int, default=1, help="runs of each tool, alternating; medians are shown")
    args = a.parse_args()

    runner = os.path.join(args.build, "bench", "bench_bundler")
    if not os.path.exists(runner):
        sys.exit("build the adjuster first: %s is missing" % runner)
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    t = time.monotonic()
    block = ps.make_block(strips=args.strips, per_strip=args.cameras_per_strip, points=args.points,
                          forward=0.74, side=0.5, min_views=2, seed=11)
    obs, _ = ps.observe(block, noise=0.5, seed=12)
    cams, P = ps.perturb(block, rot_deg=0.2, centre_m=0.5, point_m=0.3, keep=2, seed=13)
    CAMERA_NAMES.extend(c["name"] for c in cams)
    ps.write_cameras(os.path.join(work, "in_cmrs.txt"), cams, block["K"])
    ps.write_points(os.path.join(work, "in_pts.txt"), P, obs)
    print("problem: %d cameras, %d points, %d observations (made in %.0f s)"
          % (len(cams), len(P), len(obs), time.monotonic() - t))

    def ours_once():
        wall, done = run([runner, work, "2"], args.cpus)
        if done.returncode != 0:
            sys.exit("adjuster failed: " + done.stdout + done.stderr)
        figures = dict(l.split(" ", 1) for l in done.stdout.splitlines() if " " in l)
        return wall, figures

    colmap = shutil.which("colmap")
    if colmap:
        sparse_in, sparse_out, text_out = (os.path.join(work, n) for n in ("colmap_in", "colmap_out", "colmap_txt"))
        write_colmap(sparse_in, cams, block["K"], P, obs, block["width"], block["height"])
        cmd = [colmap, "bundle_adjuster", "--input_path", sparse_in, "--output_path", sparse_out,
               "--log_to_stderr", "1", "--BundleAdjustment.refine_focal_length", "0",
               "--BundleAdjustment.refine_principal_point", "0", "--BundleAdjustment.refine_extra_params", "0"]
        if args.colmap_tolerance is not None:
            cmd += ["--BundleAdjustment.function_tolerance", str(args.colmap_tolerance)]

    def colmap_once():
        shutil.rmtree(sparse_out, ignore_errors=True)
        os.makedirs(sparse_out)
        wall, done = run(cmd, args.cpus)
        if done.returncode != 0:
            sys.exit("colmap failed: " + done.stderr[-2000:])
        log = done.stdout + done.stderr
        solve = re.findall(r"Time\s*:\s*([0-9.]+)", log)
        iters = re.findall(r"Iterations\s*:\s*([0-9]+)", log)
        return wall, float(solve[-1]) if solve else float("nan"), iters[-1] if iters else "?"

    ours_runs, colmap_runs = [], []
    for _ in range(args.repeat):
        ours_runs.append(ours_once())
        if colmap:
            colmap_runs.append(colmap_once())
    median = lambda v: float(np.median(v))
    wall = median([w for w, _ in ours_runs])
    solve = median([float(f["solve_seconds"]) for _, f in ours_runs])
    ours = ours_runs[-1][1]
    ours_rms = our_rms(work, obs, block["K"])
    print("adjuster: process %.2f s, solve %.2f s, text read %s s, text write %s s, %s iterations, "
          "RMS %.4f px (its own figure %s)" % (wall, solve, ours["read_seconds"], ours["write_seconds"],
                                                ours["iterations"], ours_rms, ours["final_rms"]))
    if not colmap:
        print("colmap is not installed: the COLMAP side is skipped")
        return
    cwall = median([w for w, _, _ in colmap_runs])
    c_solve = median([s for _, s, _ in colmap_runs])
    os.makedirs(text_out, exist_ok=True)
    subprocess.run([colmap, "model_converter", "--input_path", sparse_out, "--output_path", text_out,
                    "--output_type", "TXT"], check=True, capture_output=True)
    c_rms = colmap_rms(text_out)
    print("colmap:   process %.2f s, solve %.2f s, %s iterations, RMS %.4f px"
          % (cwall, c_solve, colmap_runs[-1][2], c_rms))
    print("ratio (ours / colmap): solve time %.2f, process time %.2f, RMS %.3f"
          % (solve / c_solve, wall / cwall, ours_rms / c_rms))


if __name__ == "__main__":
    main()
