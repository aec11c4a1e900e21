#!/usr/bin/python3
"""Whole runs of SkylookProcess beside whole runs of gdal_calc.py, as a user
meets them: both sides are processes started from the command line, pinned
to the same cores, run in turn (ours, peer, ours, peer, ...), medians of the
runs, wall time and peak resident memory from /usr/bin/time.

    /usr/bin/python3 bench/processing/index_runs_bench.py build [--runs 3] [--cpus 0,1]
        [--simd avx2,baseline] [--sizes 1,4,16]

Per size (1, 4 and 16 megapixels, four UInt16 bands with the camera's
calibration keys made by station/processing/tests/procfixture.py):
  ndvi    `SkylookProcess ndvi` (registration, calibration of the four bands,
          the index raster, its second name in the temp folder, the colour
          picture)
  index   `SkylookProcess index --formula "(b4-b2)/(b4+b2)"` (the custom
          index: index raster, rendered raster, colour picture)
  reflectance  `SkylookProcess reflectance` (the calibration alone: the
          four bands through the vignetting model into UInt16 REF_ products)
  peer    `gdal_calc.py` computing (b4-b2)/(b4+b2) from the raw counts of two
          bands into one Float32 raster
  peer+   the same work as our ndvi run: a NumPy script with GDAL that reads
          the four bands and their calibration, applies the same vignetting
          model, writes the index raster (and gives it the temp folder's
          second name) and the picture, and syncs its files as our products
          are synced before they are placed
  peer-cal  the same work as our reflectance run in NumPy with GDAL: the four
          bands calibrated with the same model, written as UInt16 files and
          synced
Our runs go once for each width of --simd (SUITE_SIMD: the vector loops'
build, platform/simd), in the same alternation; the colour ramp of the
pictures runs inside ndvi and index. The processor's model and vector flags
are printed with the figures. The growth exponent k (time ~ pixels^k) is
fitted over the sizes.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
from wholeruns import growth, timed  # noqa: E402
FIXTURE = os.path.join(TOP, "station", "processing", "tests", "procfixture.py")
SIZES = [(1024, 1024), (2048, 2048), (4096, 4096)]

# The calibration both NumPy runs share: each band read with its
# calibration keys and taken through the same vignetting model as ours.
CALIBRATE = r'''
import os, sys, json, subprocess
import numpy as np
from osgeo import gdal
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import procfixture as pf
cap, out = sys.argv[2], sys.argv[3]
names = sorted(n for n in os.listdir(cap) if n.endswith("nm.tif") and not n.startswith("REF_"))


def calibrated(path):
    m = pf.read_meta(path)
    ds = gdal.Open(path)
    dn = ds.GetRasterBand(1).ReadAsArray().astype(np.float32)
    ds = None
    h, w = dn.shape
    yy, xx = np.mgrid[1:h + 1, 1:w + 1]
    r = np.hypot(xx - m["centre"][0], yy - m["centre"][1]).astype(np.float32)
    v = sum(c * r.astype(np.float64) ** i for i, c in enumerate(m["poly"]))
    kf = m["exposure"] * m["cal"][1] * 1000 * m["gain"] + m["cal"][2]
    l = (dn - m["black"]) / ((1.0 / v) * m["cal"][0] * kf) * 0.2 / 0.5
    return np.where(dn == 0, 0, np.clip(l, 0, 1))
'''

SAME_WORK = CALIBRATE + r'''
refl = [calibrated(os.path.join(cap, n)).astype(np.float32) for n in names]
h, w = refl[0].shape
g, red, e, n = refl
blank = (np.abs(g) <= 1e-5) | (np.abs(red) <= 1e-5) | (np.abs(e) <= 1e-5) | (np.abs(n) <= 1e-5)
with np.errstate(divide="ignore", invalid="ignore"):
    ndvi = np.clip(np.nan_to_num((n - red) / (n + red)), -1, 1)
ndvi = np.where(blank, 3.0, ndvi).astype(np.float32)
drv = gdal.GetDriverByName("GTiff")
p = os.path.join(out, "index.tif")
o = drv.Create(p, w, h, 1, gdal.GDT_Float32)
o.GetRasterBand(1).WriteArray(ndvi)
o = None
files = [p]
# The temp folder's copy: a second name of the same file, as ours.
copy = os.path.join(out, "tempindex.tif")
if os.path.exists(copy):
    os.unlink(copy)
os.link(p, copy)
breaks = np.array([-1.0, -0.75, -0.3, -0.2, -0.1, 0.0, 0.1, 0.2, 0.3, 0.4, 0.6, 0.8, 1.0])
cls = np.clip(np.searchsorted(breaks, ndvi, side="right") - 1, 0, 11)
rgb = np.stack([cls * 20, 255 - cls * 20, cls * 10], axis=-1).astype(np.uint8)
rgb = np.rot90(rgb, -1)
mem = gdal.GetDriverByName("MEM").Create("", rgb.shape[1], rgb.shape[0], 3, gdal.GDT_Byte)
for b in range(3):
    mem.GetRasterBand(b + 1).WriteArray(rgb[:, :, b])
jpg = os.path.join(out, "index.jpg")
gdal.GetDriverByName("JPEG").CreateCopy(jpg, mem, options=["QUALITY=100"])
files.append(jpg)
subprocess.run(["sync"] + files, check=True)
'''

# The calibration alone, as our reflectance run: four UInt16 products
# (reflectance x 65535), synced.
SAME_CALIBRATION = CALIBRATE + r'''
drv = gdal.GetDriverByName("GTiff")
files = []
for n in names:
    refl = calibrated(os.path.join(cap, n))
    h, w = refl.shape
    p = os.path.join(out, "cal_" + n)
    o = drv.Create(p, w, h, 1, gdal.GDT_UInt16)
    o.GetRasterBand(1).WriteArray(np.rint(refl * 65535).astype(np.uint16))
    o = None
    files.append(p)
subprocess.run(["sync"] + files, check=True)
'''


def processor():
    """The processor's model and which of its vector extensions the suite's loops can use."""
    model, flags = "?", set()
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name") and model == "?":
                model = line.split(":", 1)[1].strip()
            elif line.startswith("flags") and not flags:
                flags = set(line.split(":", 1)[1].split())
    have = [x for x in ("sse4_2", "avx", "avx2", "fma", "avx512f") if x in flags]
    return "%s; %s" % (model, " ".join(have) or "baseline only")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cpus", default="0,1")
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "index_runs_bench"))
    ap.add_argument("--simd", default="", help="widths to run ours at, e.g. avx2,baseline (default: unset)")
    ap.add_argument("--sizes", default="1,4,16", help="megapixels, of 1, 4 and 16")
    a = ap.parse_args()
    ours = os.path.join(os.path.abspath(a.build), "bin", "SkylookProcess")
    script = os.path.join(a.work, "same_work.py")
    calscript = os.path.join(a.work, "same_calibration.py")
    os.makedirs(a.work, exist_ok=True)
    with open(script, "w") as f:
        f.write(SAME_WORK)
    with open(calscript, "w") as f:
        f.write(SAME_CALIBRATION)
    widths = a.simd.split(",") if a.simd else [""]
    sizes = [(w, h) for w, h in SIZES if str(w * h // (1 << 20)) in a.sizes.split(",")]
    calib = ["--radiance", "0.5,0.5,0.5,0.5", "--ref", "0.2,0.2,0.2,0.2"]
    rows = {}
    for w, h in sizes:
        cap = os.path.join(a.work, "%dx%d" % (w, h))
        out = os.path.join(a.work, "out")
        base = os.path.join(a.work, "base")
        for d in (out, base):
            os.makedirs(d, exist_ok=True)
        if not os.path.isdir(cap):
            os.makedirs(cap)
            subprocess.run(["/usr/bin/python3", FIXTURE, "capture", cap, "--width", str(w), "--height", str(h)],
                           check=True, stdout=subprocess.DEVNULL)
        b2, b4 = (os.path.join(cap, "IMG_0001_%s.tif" % t) for t in ("660nm", "840nm"))
        cmds = {}
        for width in widths:
            at = "@" + width if width else ""
            env = ["env", "SUITE_SIMD=" + width] if width else []
            cmds["ndvi" + at] = env + [ours, "ndvi", cap, "--base", base, "--output", out] + calib
            cmds["index" + at] = env + [ours, "index", cap, "--formula", "(b4-b2)/(b4+b2)", "--base", base,
                                        "--output", out] + calib
            cmds["reflectance" + at] = env + [ours, "reflectance", cap, "--base", base, "--output", out] + calib
        cmds.update({
            "peer": ["/usr/bin/python3", "/usr/bin/gdal_calc.py", "--quiet", "--overwrite", "-A", b4, "-B", b2,
                     "--type=Float32", "--outfile=" + os.path.join(out, "peer.tif"),
                     "--calc=(A.astype(float)-B)/(A.astype(float)+B)"],
            "peer+": ["/usr/bin/python3", script, FIXTURE, cap, out],
            "peer-cal": ["/usr/bin/python3", calscript, FIXTURE, cap, out],
        })
        for cmd in cmds.values():  # warm-up: files in the page cache, fonts and plug-ins found
            timed(cmd, a.cpus)
        got = {k: [] for k in cmds}
        for _ in range(a.runs):
            for k, cmd in cmds.items():
                got[k].append(timed(cmd, a.cpus))
        rows[w * h] = {k: (statistics.median(x[0] for x in v), max(x[1] for x in v)) for k, v in got.items()}

    print("processor: %s" % processor())
    print("cores %s, %d runs each, medians; load %s" % (a.cpus, a.runs, os.getloadavg()[0]))
    print("%-10s %-20s %9s %9s %9s %9s %9s" % ("pixels", "run", "wall s", "peak MiB", "vs peer", "vs peer+",
                                               "vs cal"))
    names = list(next(iter(rows.values())))
    for px, r in rows.items():
        for k in names:
            t, m = r[k]
            print("%-10d %-20s %9.3f %9.1f %9.2f %9.2f %9.2f" % (px, k, t, m, t / r["peer"][0], t / r["peer+"][0],
                                                                 t / r["peer-cal"][0]))
    done = sorted(rows)
    for k in names:
        print("growth %-20s k = %.2f" % (k, growth(done, [rows[s][k][0] for s in done])))

if __name__ == "__main__":
    sys.exit(main())
