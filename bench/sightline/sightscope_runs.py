#!/usr/bin/python3
"""Whole runs of the sight-scope benchmark beside whole runs of gdal_viewshed
over the same DEMs, as a user meets them: both sides processes started from
the command line, pinned to the same cores, run in turn (ours, peer, ours,
peer, ...), medians of the runs, wall time and peak resident memory from
/usr/bin/time.

    /usr/bin/python3 bench/sightline/sightscope_runs.py build [--runs 3] [--cpus 2,3] [--before]

Per size (make_hills.py, N x N cells of 5 m, N = 513, 1025, 2049, 4097):
  ours    `sightline_sightscope_bench DEM`: the DEM read, 500 spokes from an
          eye 2.5 m above its centre walking its grid while the radius grows
          from 5 m to the half width in 100 steps
  peer    `gdal_viewshed` from the same eye out to the same distance (every
          cell's visibility, written to a GeoTIFF)
  before  (--before, N up to 2049) the same disc from the DEM meshed on the
          globe and met by rays (`--mesh`), and each spoke's obstruction
          compared with the walk's
The growth exponent k (time ~ cells^k) is fitted over the sizes.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from wholeruns import growth, timed  # noqa: E402

SIZES = [513, 1025, 2049, 4097]
CELL = 5.0
EYE = ("448709.380", "4416830.562")  # 116.40 E 39.90 N in EPSG:32650, the DEMs' centre


def spokes(path):
    with open(path) as f:
        return [float(line) for line in f]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cpus", default="2,3")
    ap.add_argument("--before", action="store_true")
    ap.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "sl-bench"))
    a = ap.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    bench = os.path.join(a.build, "bin", "sightline_sightscope_bench")
    rows = []
    for n in SIZES:
        dem = os.path.join(a.dir, "hills%d.tif" % n)
        if not os.path.exists(dem):
            subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_hills.py"), dem, str(n)], check=True)
        radius = "%g" % ((n // 2) * CELL)
        ours = [bench, dem]
        peer = ["gdal_viewshed", "-q", "-ox", EYE[0], "-oy", EYE[1], "-oz", "2.5", "-tz", "0", "-md", radius,
                "-cc", "1", dem, os.path.join(a.dir, "viewshed%d.tif" % n)]
        mine, theirs, old = [], [], []
        for _ in range(a.runs):
            mine.append(timed(ours, a.cpus))
            theirs.append(timed(peer, a.cpus))
            if a.before and n <= 2049:
                old.append(timed(ours + ["--mesh"], a.cpus))
        med = lambda runs, i: statistics.median(r[i] for r in runs)  # noqa: E731
        row = {"n": n, "ours": med(mine, 0), "ours_mib": med(mine, 1), "peer": med(theirs, 0),
               "peer_mib": med(theirs, 1), "ours_all": [r[0] for r in mine], "peer_all": [r[0] for r in theirs]}
        if old:
            row["before"], row["before_mib"] = med(old, 0), med(old, 1)
            walk, mesh = os.path.join(a.dir, "walk%d.txt" % n), os.path.join(a.dir, "mesh%d.txt" % n)
            subprocess.run(ours + ["--spokes", walk], check=True, stdout=subprocess.DEVNULL)
            subprocess.run(ours + ["--mesh", "--spokes", mesh], check=True, stdout=subprocess.DEVNULL)
            w, m = spokes(walk), spokes(mesh)
            row["flags_differ"] = sum((x > 0) != (y > 0) for x, y in zip(w, m))
            row["max_diff"] = max(abs(x - y) for x, y in zip(w, m))
            row["blocked"] = sum(x > 0 for x in w)
        rows.append(row)
        print(row, flush=True)

    cells = [r["n"] ** 2 for r in rows]
    print("\n| DEM | ours wall, peak | gdal_viewshed wall, peak | ratio | before (mesh and rays) | spokes |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        before = "%.2f s, %.0f MiB" % (r["before"], r["before_mib"]) if "before" in r else ""
        check = ("%d blocked, %d flags differ, max %.3f m" % (r["blocked"], r["flags_differ"], r["max_diff"])
                 if "blocked" in r else "")
        print("| %d² | %.3f s (%s), %.0f MiB | %.3f s (%s), %.0f MiB | %.2f | %s | %s |" % (
            r["n"], r["ours"], ", ".join("%.2f" % t for t in r["ours_all"]), r["ours_mib"], r["peer"],
            ", ".join("%.2f" % t for t in r["peer_all"]), r["peer_mib"], r["ours"] / r["peer"], before, check))
    for name in ("ours", "peer"):
        print("%s: time k = %.2f, memory k = %.2f (in cells, %d-%d²)" % (
            name, growth(cells, [r[name] for r in rows]), growth(cells, [r[name + "_mib"] for r in rows]),
            SIZES[0], SIZES[-1]))
    old = [r for r in rows if "before" in r]
    if len(old) > 1:
        print("before: time k = %.2f" % growth([r["n"] ** 2 for r in old], [r["before"] for r in old]))


if __name__ == "__main__":
    main()
