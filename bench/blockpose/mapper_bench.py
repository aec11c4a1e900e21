#!/usr/bin/python3
"""A whole UAV block oriented from its tie points beside COLMAP's incremental
mapper on exactly the same correspondences.

    /usr/bin/python3 bench/blockpose/mapper_bench.py BUILD [--cpus 2-5] [--repeat 3]
        [--strips 4] [--per-strip 30] [--points 13000] [--keep DIR] [--ours-only]
    /usr/bin/python3 bench/blockpose/mapper_bench.py BUILD --sizes 30,60,120 [--cpus 2,3] [--repeat 3]

Makes a generated project (testing/photoscene/blockproject.py; by default
4 strips x 30 = 120 images, 4000 x 3000, f = 16 mm, 0.5 px noise, the tests'
overlaps) and orients it from the tie points alone on both sides, no start
poses, intrinsics known and held:
- ours: BUILD/bin/blockpose --no-control PROJECT (relative orientation,
  resections, intersections, bundle runs, GPS adjustment);
- COLMAP: the same tie observations imported as a database (one
  SIMPLE_PINHOLE camera with its focal length trusted, every image, its
  keypoints, and for every image pair sharing tie points the matches and the
  same list as its verified two-view geometry), then `colmap mapper` with the
  intrinsics held.
Both run alternately as whole processes pinned to the same CPUs; the script
prints the median seconds, the final RMS reprojection distance over the
observations each final block keeps (the same NumPy code for both), the
oriented images, the camera centres' RMS from the truth after a similarity,
and the ratio ours / COLMAP. COLMAP (Debian package `colmap`) is a benchmark
peer only; without it that side is skipped.

--sizes runs the same comparison at several block sizes (30: 2 strips x 15,
60: 2 x 30, 120: 4 x 30 images; 108 tie points per image) and ends with one
table: median seconds and peak resident memory (the process's own maximum,
from wait4) of each side, the ratio, and the growth exponent of time and
memory between the smallest and the largest size.
"""
import argparse
import math
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from blockpose_bench import bp, centre_rms, colmap_final_rms, fresh, our_final_rms, run  # noqa: E402

PAIR_BASE = 2147483647
SIZES = {30: (2, 15), 60: (2, 30), 120: (4, 30)}
POINTS_PER_IMAGE = 13000 / 120


def run_rss(cmd, cpus):
    """Whole-process seconds and peak resident memory (MiB) of one run."""
    pin = ["taskset", "-c", cpus] if shutil.which("taskset") else []
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(pin + cmd, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            err.seek(0)
            sys.exit("%s failed: %s" % (cmd[0], err.read().decode(errors="replace")[-2000:]))
    return seconds, usage.ru_maxrss / 1024.0


def colmap_database(folder, keep, colmap, cpus):
    """The tie observations as a COLMAP database: cameras, images, keypoints,
    matches and verified two-view geometries of every pair sharing points."""
    block, ties = keep["block"], keep["ties"]
    K, W, H = block["K"], block["width"], block["height"]
    db = os.path.join(folder, "database.db")
    run([colmap, "database_creator", "--database_path", db], cpus)
    con = sqlite3.connect(db)
    # Model 0 is SIMPLE_PINHOLE (f, cx, cy); rows downward, ours upward.
    con.execute("INSERT INTO cameras VALUES (1, 0, ?, ?, ?, 1)",
                (W, H, np.array([K[0], K[1], H - K[2]], np.float64).tobytes()))
    index = []
    for i, c in enumerate(block["cams"]):
        mine = ties[ties["c"] == i]
        index.append({int(p): k for k, p in enumerate(mine["p"])})
        con.execute("INSERT INTO images (image_id, name, camera_id) VALUES (?, ?, 1)", (i + 1, c["name"]))
        kp = np.column_stack([mine["u"], H - mine["v"]]).astype(np.float32)
        con.execute("INSERT INTO keypoints VALUES (?, ?, 2, ?)", (i + 1, len(kp), kp.tobytes()))
    pairs = 0
    for i in range(len(index)):
        for j in range(i + 1, len(index)):
            common = sorted(set(index[i]) & set(index[j]))
            if not common:
                continue
            m = np.array([[index[i][p], index[j][p]] for p in common], np.uint32)
            pair = (i + 1) * PAIR_BASE + (j + 1)
            con.execute("INSERT INTO matches VALUES (?, ?, 2, ?)", (pair, len(m), m.tobytes()))
            # Config 2: calibrated; the mapper estimates each initial pair's
            # geometry itself from these inliers.
            con.execute("INSERT INTO two_view_geometries (pair_id, rows, cols, data, config) VALUES (?, ?, 2, ?, 2)",
                        (pair, len(m), m.tobytes()))
            pairs += 1
    con.commit()
    con.close()
    return db, pairs


HOLD_INTRINSICS = ["--Mapper.ba_refine_focal_length", "0", "--Mapper.ba_refine_principal_point", "0",
                   "--Mapper.ba_refine_extra_params", "0"]


def largest_model(colmap, out, cpus, txt):
    """The model with the most images, as text; its image count."""
    best, count = None, -1
    for name in sorted(os.listdir(out)):
        sub = os.path.join(out, name)
        if not os.path.isfile(os.path.join(sub, "images.bin")):
            continue
        run([colmap, "model_converter", "--input_path", sub, "--output_path", fresh(txt), "--output_type", "TXT"],
            cpus)
        n = sum(1 for l in open(os.path.join(txt, "images.txt")) if l.strip() and not l.startswith("#")) // 2
        if n > count:
            best, count = name, n
    run([colmap, "model_converter", "--input_path", os.path.join(out, best), "--output_path", fresh(txt),
         "--output_type", "TXT"], cpus)
    return count, len([n for n in os.listdir(out) if os.path.isdir(os.path.join(out, n))])


def main():
    a = argparse.ArgumentParser()
    a.add_argument("build")
    a.add_argument("--cpus", default="2-5")
    a.add_argument("--repeat", type=int, default=3)
    a.add_argument("--strips", type=int, default=4)
    a.add_argument("--per-strip", type=int, default=30)
    a.add_argument("--points", type=int, default=13000)
    a.add_argument("--keep", help="make the project in DIR and keep it (for profiling)")
    a.add_argument("--ours-only", action="store_true")
    a.add_argument("--sizes", help="comma-separated block sizes of " + "/".join(map(str, SIZES)))
    args = a.parse_args()
    if not args.sizes:
        compare(args)
        return
    rows = []
    for n in [int(x) for x in args.sizes.split(",")]:
        args.strips, args.per_strip = SIZES[n]
        args.points = int(round(n * POINTS_PER_IMAGE))
        print("== %d images" % n, flush=True)
        rows.append((n,) + compare(args))
    print("\nimages | ours s | ours MiB | COLMAP s | COLMAP MiB | ratio time | ratio memory")
    for n, ot, om, ct, cm in rows:
        print("%d | %.2f | %.0f | %s | %s | %s | %s" % (
            n, ot, om, "%.2f" % ct if ct else "-", "%.0f" % cm if cm else "-", "%.2f" % (ot / ct) if ct else "-",
            "%.2f" % (om / cm) if cm else "-"))
    if len(rows) >= 2:
        (n0, ot0, om0, ct0, cm0), (n1, ot1, om1, ct1, cm1) = rows[0], rows[-1]
        k = math.log(n1 / n0)
        print("growth exponent %d -> %d images: ours time %.2f, memory %.2f" % (
            n0, n1, math.log(ot1 / ot0) / k, math.log(om1 / om0) / k) + (
            "; COLMAP time %.2f, memory %.2f" % (math.log(ct1 / ct0) / k, math.log(cm1 / cm0) / k) if ct0 else ""))


def compare(args):
    """One block size, both sides; median seconds and peak MiB of each (None
    for a skipped side)."""
    folder = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="mapper_bench_")
    os.makedirs(folder, exist_ok=True)
    proj = os.path.join(folder, "proj")
    keep = {}
    info = bp.make(proj, stash=keep, strips=args.strips, per_strip=args.per_strip, points=args.points)
    block = keep["block"]
    given = info["observations"]
    print("block: %d images, %d tie points, %d observations at 0.5 px; no start poses, intrinsics held"
          % (info["cameras"], info["points"], given))
    colmap = None if args.ours_only else shutil.which("colmap")
    if colmap:
        db, pairs = colmap_database(folder, keep, colmap, args.cpus)
        print("COLMAP database: %d images, %d verified image pairs" % (info["cameras"], pairs))
    elif not args.ours_only:
        print("colmap is not installed: the COLMAP side is skipped")
    ours_t, cm_t, ours_m, cm_m = [], [], [], []
    work = os.path.join(proj, "work")
    out = os.path.join(folder, "sparse")
    for _ in range(args.repeat):
        # Each run from the project as made: only the GPS positions stay.
        shutil.rmtree(work, ignore_errors=True)
        for name in os.listdir(os.path.join(proj, "Adjustment")):
            if name != "OrPOS.txt":
                os.remove(os.path.join(proj, "Adjustment", name))
        t, m = run_rss([os.path.join(args.build, "bin", "blockpose"), "--no-control", proj], args.cpus)
        ours_t.append(t)
        ours_m.append(m)
        print("  ours %.2f s, %.0f MiB" % (t, m), flush=True)
        if colmap:
            t, m = run_rss([colmap, "mapper", "--database_path", db, "--image_path", folder, "--output_path",
                            fresh(out)] + HOLD_INTRINSICS, args.cpus)
            cm_t.append(t)
            cm_m.append(m)
            print("  colmap mapper %.2f s, %.0f MiB" % (t, m), flush=True)
    median = lambda v: sorted(v)[len(v) // 2]  # noqa: E731
    rms, n, centres = our_final_rms(work)
    c_err, oriented = centre_rms(block, centres)
    print("ours (blockpose --no-control): process %.2f s, %d of %d images, final RMS %.4f px over %d of %d "
          "observations, centres %.4f m from the truth" % (median(ours_t), oriented, info["cameras"], rms, n, given,
                                                          c_err))
    if colmap:
        txt = os.path.join(folder, "txt")
        images, models = largest_model(colmap, out, args.cpus, txt)
        c_rms, cn, cp, c_centres = colmap_final_rms(txt)
        cc_err, _ = centre_rms(block, c_centres)
        print("colmap mapper: process %.2f s, %d of %d images (%d model(s)), final RMS %.4f px over %d of %d "
              "observations (%d points), centres %.4f m from the truth"
              % (median(cm_t), images, info["cameras"], models, c_rms, cn, given, cp, cc_err))
        print("ratio (ours / colmap): time %.2f (runs: %s), RMS %.3f, observations %.3f, centres %.2f"
              % (median(ours_t) / median(cm_t), ", ".join("%.2f" % (o / c) for o, c in zip(ours_t, cm_t)),
                 rms / c_rms, n / cn, c_err / cc_err))
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return (median(ours_t), median(ours_m), median(cm_t) if cm_t else None, median(cm_m) if cm_m else None)


if __name__ == "__main__":
    main()
