"""A Blockpose project made from a synthetic UAV block (NumPy, photoscene).

blockproject.py OUTDIR [json options] writes OUTDIR/NAME.lst, NAME.cmr,
Adjustment/OrPOS.txt (radians, Phi Omega Kappa, as "eo_pokhd.eo"),
Detail/NAME.tps, Detail/NAMEGCP.ctp, Detail/control.txt and truth.npz.
Image x, y in the point files: mm about the principal point, y upward.
compare(OUTDIR) fits the adjusted block (Adjustment/eo_pokhd.eo, jmd.txt)
to the truth by a similarity and returns the RMS differences (and the
RMS of centres, angles and points without the fit, for blocks on the
ground frame).
"""
import json
import os
import sys

import numpy as np
from scipy.spatial.transform import Rotation

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import photoscene as ps  # noqa: E402

DEFAULTS = dict(name="area1", strips=3, per_strip=12, points=4000, width=4000, height=3000, focal_mm=16.0,
                pixel_um=4.4, altitude=100.0, relief=10.0, forward=0.8, side=0.6, noise=0.5, gps_noise=2.0,
                angle_noise_deg=1.0, controls=6, pp_px=(12.0, -8.0), crlf=False, gbk=False, broken=False, seed=7,
                shift=(0.0, 0.0, 0.0))


def angles_c2w(Rc2w):
    """Phi, Omega, Kappa with Rc2w = Rx(omega) Ry(-phi) Rz(kappa)."""
    b, a, c = Rotation.from_matrix(Rc2w).as_euler("XYZ")
    return -a, b, c


def rotation_from_angles(phi, omega, kappa):
    return Rotation.from_euler("XYZ", [omega, -phi, kappa]).as_matrix()


def write(path, lines, o):
    text = "".join(lines)
    if o["crlf"]:
        text = text.replace("\n", "\r\n")
    with open(path, "wb") as f:
        f.write(text.encode("gbk" if o["gbk"] else "utf-8"))


def make(out, stash=None, **opts):
    """stash: a dict that receives the block, the tie observations and the
    start positions (for the benchmark)."""
    o = dict(DEFAULTS, **opts)
    ps_mm = o["pixel_um"] * 0.001
    focal = o["focal_mm"] / ps_mm
    block = ps.make_block(strips=o["strips"], per_strip=o["per_strip"], points=o["points"], width=o["width"],
                          height=o["height"], focal=focal, pp=tuple(o["pp_px"]), altitude=o["altitude"],
                          forward=o["forward"], side=o["side"], relief=o["relief"], min_views=2, seed=o["seed"])
    prefix = "航带" if o["gbk"] else "IMG"
    for c in block["cams"]:
        s, i = c["name"].split("_")[1:]
        c["name"] = "%s%d_%03d" % (prefix, int(s) + 1, int(i) + 1)
    obs, _ = ps.observe(block, noise=o["noise"], seed=o["seed"] + 1)
    # shift: the block in map coordinates (UTM), same observations.
    for c in block["cams"]:
        c["C"] = c["C"] + np.array(o["shift"], float)
    block["P"] = block["P"] + np.array(o["shift"], float)
    rng = np.random.default_rng(o["seed"] + 2)
    K, P = block["K"], block["P"]
    cams = block["cams"]
    counts = np.bincount(obs["p"], minlength=len(P))
    # Control points: well-seen points nearest the block's corners, edge middles.
    lo, hi = P[:, :2].min(0), P[:, :2].max(0)
    targets = [(0.1, 0.1), (0.9, 0.1), (0.1, 0.9), (0.9, 0.9), (0.5, 0.3), (0.5, 0.7), (0.3, 0.5), (0.7, 0.5)]
    controls = []
    for tx, ty in targets[:o["controls"]]:
        goal = lo + (hi - lo) * np.array([tx, ty])
        d = np.linalg.norm(P[:, :2] - goal, axis=1) + np.where(counts >= 4, 0, 1e9)
        d[controls] = 1e9
        controls.append(int(np.argmin(d)))
    strip_of = np.array([int(c["strip"]) for c in cams])
    keep = ~np.isin(obs["p"], controls)
    if o["broken"]:
        # The last strip shares no tie point with the others.
        last = strip_of.max()
        seen_other = set(obs["p"][strip_of[obs["c"]] != last])
        cut = (strip_of[obs["c"]] == last) & np.isin(obs["p"], list(seen_other))
        keep &= ~cut
    ties, gcp = obs[keep], obs[np.isin(obs["p"], controls)]
    name = o["name"]
    for d in ("Adjustment", "Detail", "Detail/bundle"):
        os.makedirs(os.path.join(out, d), exist_ok=True)
    write(os.path.join(out, name + ".lst"),
          ["StripNum %d\n" % o["strips"], "ImageNum %d\n" % len(cams), "ImageID StripID Third Path Camera\n"] +
          ["%s %s %d D:/flight data/%s.jpg  CAM1\n" % (c["name"], c["strip"], k, c["name"])
           for k, c in enumerate(cams)], o)
    x0, y0 = (K[1] - o["width"] / 2) * ps_mm, (K[2] - o["height"] / 2) * ps_mm
    write(os.path.join(out, name + ".cmr"),
          ["begin_camera_parameters\n", "CameraName CAM1\n", "Model uav\n", "FocalLength %.6f\n" % o["focal_mm"],
           "PrincipalPoint %.8f %.8f\n" % (x0, y0), "PrincipalPoint2 0 0\n", "Width %d\n" % o["width"],
           "Height %d\n" % o["height"], "PixelSizeX %.4f\n" % o["pixel_um"], "PixelSizeY %.4f\n" % o["pixel_um"],
           "Distortion 0\n"], o)
    starts = []
    rows = ["meter   rad   POK\n", "StripID\tImageID\tXs\t\tYs\t\tZs\t\tPhi\t\tOmega\t\tKappa\n"]
    for c in cams:
        C = c["C"] + rng.normal(0, o["gps_noise"], 3)
        a = np.array(angles_c2w(c["R"].T)) + rng.normal(0, np.radians(o["angle_noise_deg"]), 3)
        starts.append((C, rotation_from_angles(*a).T))
        rows.append("%s\t%s\t%.4f\t%.4f\t%.4f\t%.8f\t%.8f\t%.8f\n" % (c["strip"], c["name"], C[0], C[1], C[2], *a))
    write(os.path.join(out, "Adjustment", "OrPOS.txt"), rows, o)

    def point_file(path, rows_, ptype, pname):
        lines = []
        for ci, c in enumerate(cams):
            mine = rows_[rows_["c"] == ci]
            lines.append("%s\t%.6f\t0\n" % (c["name"], o["focal_mm"]))
            for r in mine:
                lines.append("%s\t\t\t\t%.6f\t\t\t%.6f\t\t\t%d\t1\n" % (pname(r["p"]), (r["u"] - K[1]) * ps_mm,
                                                                      (r["v"] - K[2]) * ps_mm, ptype))
        lines.append("-99\n")
        write(path, lines, o)

    point_file(os.path.join(out, "Detail", name + ".tps"), ties, 0, lambda p: "P%d" % p)
    point_file(os.path.join(out, "Detail", name + "GCP.ctp"), gcp, 2, lambda p: "G%d" % p)
    write(os.path.join(out, "Detail", "control.txt"),
          ["G%d %.4f %.4f %.4f 0\n" % (p, *P[p]) for p in controls], o)
    if stash is not None:
        stash.update(block=block, ties=ties, starts=starts)
    np.savez(os.path.join(out, "truth.npz"), P=P, R=np.array([c["R"] for c in cams]),
             C=np.array([c["C"] for c in cams]), names=np.array([c["name"] for c in cams]),
             gsd=o["altitude"] / focal, controls=np.array(controls))
    return {"cameras": len(cams), "points": int(len(set(ties["p"]))), "observations": int(len(ties)),
            "controls": controls, "gsd": o["altitude"] / focal}


def similarity(src, dst):
    ms, md = src.mean(0), dst.mean(0)
    a, b = src - ms, dst - md
    U, S, Vt = np.linalg.svd(b.T @ a / len(src))
    D = np.diag([1, 1, np.sign(np.linalg.det(U @ Vt))])
    R = U @ D @ Vt
    s = np.trace(np.diag(S) @ D) / (a ** 2).sum(1).mean()
    return s, R, md - s * R @ ms


def read_eo(path):
    out = {}
    lines = open(path, encoding="utf-8").read().splitlines()[2:]
    for line in lines:
        f = line.split()
        if len(f) >= 8:
            v = [float(x) for x in f[2:8]]
            out[f[1]] = (np.array(v[:3]), rotation_from_angles(*v[3:6]))
    return out


def compare(out, results=None):
    """results: the folder of eo_pokhd.eo and jmd.txt (default out/Adjustment)."""
    results = results or os.path.join(out, "Adjustment")
    t = np.load(os.path.join(out, "truth.npz"))
    eo = read_eo(os.path.join(results, "eo_pokhd.eo"))
    names = [str(n) for n in t["names"]]
    have = [i for i, n in enumerate(names) if n in eo]
    est = np.array([eo[names[i]][0] for i in have])
    s, R, T = similarity(est, t["C"][have])
    dc = t["C"][have] - (s * est @ R.T + T)
    angles = [np.degrees(Rotation.from_matrix(R @ eo[names[i]][1] @ t["R"][i]).magnitude()) for i in have]
    pts = {}
    for line in open(os.path.join(results, "jmd.txt"), encoding="utf-8"):
        f = line.split()
        if len(f) == 4 and f[0].startswith("P"):
            pts[int(f[0][1:])] = [float(x) for x in f[1:]]
    idx = np.array(sorted(pts))
    X = np.array([pts[i] for i in idx])
    dp = t["P"][idx] - (s * X @ R.T + T)
    da = t["C"][have] - est
    # Without the fit: what a block on the ground frame (GPS, control) gives.
    angles_abs = [np.degrees(Rotation.from_matrix(eo[names[i]][1] @ t["R"][i]).magnitude()) for i in have]
    dpa = t["P"][idx] - X
    return {"oriented": len(have), "cameras": len(names), "centre_rms": float(np.sqrt((dc ** 2).sum(1).mean())),
            "centre_abs_rms": float(np.sqrt((da ** 2).sum(1).mean())),
            "angle_abs_rms_deg": float(np.sqrt(np.mean(np.square(angles_abs)))),
            "point_abs_rms": float(np.sqrt((dpa ** 2).sum(1).mean())),
            "angle_rms_deg": float(np.sqrt(np.mean(np.square(angles)))), "points": int(len(idx)),
            "point_rms": float(np.sqrt((dp ** 2).sum(1).mean())), "scale": float(s), "gsd": float(t["gsd"])}


def control_residuals(work):
    d = []
    for line in open(os.path.join(work, "control_res.txt"), encoding="utf-8"):
        f = line.split()
        if len(f) == 4:
            d.append([float(x) for x in f[1:]])
    d = np.array(d)
    return {"controls": len(d), "rms": float(np.sqrt((d ** 2).sum(1).mean())),
            "planimetric_rms": float(np.sqrt((d[:, :2] ** 2).sum(1).mean()))}


if __name__ == "__main__":
    print(json.dumps(make(sys.argv[1], **(json.loads(sys.argv[2]) if len(sys.argv) > 2 else {}))))


def exchange_rms(work):
    """RMS reprojection distance (px) of the point file through the camera
    file of a work folder, by the adjuster's documented model: what the
    adjuster sees before its first iteration."""
    rows = []
    for line in open(os.path.join(work, "in_cmrs.txt"), encoding="utf-8"):
        f = line.split()
        if len(f) >= 19:
            rows.append([float(x) for x in f[:17]])
    d2 = []
    for line in open(os.path.join(work, "in_pts.txt"), encoding="utf-8"):
        f = line.split()
        if not f or f[0].startswith("#"):
            continue
        X = np.array([float(x) for x in f[:3]])
        for k in range(int(f[3])):
            c, u, v = int(f[4 + 3 * k]), float(f[5 + 3 * k]), float(f[6 + 3 * k])
            r = rows[c]
            R = ps.rotation_from_file_quaternion(r[10:14])
            pu, pv, _ = ps.project(np.array(r[0:3]), R, np.array(r[14:17]), X[None, :])
            d2.append((pu[0] - u) ** 2 + (pv[0] - v) ** 2)
    return float(np.sqrt(np.mean(d2))), len(d2)
