"""Synthetic aerial blocks for the orientation tests and benchmarks.

Written from the adjuster's documented model (platform/bundler/include/
bundler/bundler.h), not from its code:
  R world to camera, C centre, p = R (P - C), the camera looks along -z,
  u = cx - f p_x / p_z, v = cy - f p_y / p_z (v upward),
  the file quaternion is that of R^T with its z component negated.
Run with Debian's /usr/bin/python3 (NumPy, SciPy).
"""
import json
import os
import sys

import numpy as np
from scipy.spatial.transform import Rotation

HEADER = "# X Y Z  nframes  frame0 x0 y0  frame1 x1 y1 PointName...\n"


def file_quaternion(R):
    """(w, x, y, z) written in a camera row for world-to-camera R."""
    x, y, z, w = Rotation.from_matrix(R.T).as_quat()
    return np.array([w, x, y, -z])


def rotation_from_file_quaternion(q):
    w, x, y, z = q
    return Rotation.from_quat([x, y, -z, w]).as_matrix().T


def project(K, R, C, P):
    """K = (f, cx, cy); P (n, 3) -> (u, v, depth)."""
    p = (P - C) @ R.T
    u = K[1] - K[0] * p[:, 0] / p[:, 2]
    v = K[2] - K[0] * p[:, 1] / p[:, 2]
    return u, v, p[:, 2]


def make_block(strips=3, per_strip=10, points=5000, width=4000, height=3000, focal=3000.0,
               pp=(35.0, -22.0), altitude=100.0, forward=0.7, side=0.5, relief=10.0,
               min_views=3, seed=1):
    """Cameras along strips over rolling ground; points seen by >= min_views."""
    rng = np.random.default_rng(seed)
    gsd = altitude / focal
    foot_w, foot_h = width * gsd, height * gsd
    step_along = foot_h * (1 - forward)
    step_across = foot_w * (1 - side)
    cams = []
    for s in range(strips):
        for i in range(per_strip):
            idx = i if s % 2 == 0 else per_strip - 1 - i
            C = np.array([s * step_across, idx * step_along, altitude + rng.normal(0, 1.0)])
            kappa = 0.0 if s % 2 == 0 else np.pi
            R = Rotation.from_euler("zyx", [kappa + rng.normal(0, 0.02), rng.normal(0, 0.03),
                                            rng.normal(0, 0.03)]).as_matrix().T
            cams.append({"name": "IMG_%02d_%03d" % (s, i), "strip": str(s + 1), "R": R, "C": C})
    K = np.array([focal, width / 2 + pp[0], height / 2 + pp[1]])
    xs = [c["C"][0] for c in cams]
    ys = [c["C"][1] for c in cams]
    lo = np.array([min(xs) - foot_w / 2, min(ys) - foot_h / 2])
    hi = np.array([max(xs) + foot_w / 2, max(ys) + foot_h / 2])
    kept = []
    total = 0
    while total < points:
        n = points * 3
        XY = lo + rng.random((n, 2)) * (hi - lo)
        Z = relief * np.sin(XY[:, 0] / 37.0) * np.cos(XY[:, 1] / 53.0)
        P = np.column_stack([XY, Z])
        seen = np.zeros(n, int)
        for c in cams:
            u, v, d = project(K, c["R"], c["C"], P)
            seen += (u > 0) & (u < width) & (v > 0) & (v < height) & (d < 0)
        P = P[seen >= min_views]
        kept.append(P)
        total += len(P)
    P = np.vstack(kept)[:points]
    return {"cams": cams, "K": K, "P": P, "width": width, "height": height}


def observe(block, noise=0.5, outlier_fraction=0.0, outlier_px=(10.0, 40.0), seed=2):
    """Observations (point, camera, u, v) with noise and at most one gross
    error per point (on points with at least four views)."""
    rng = np.random.default_rng(seed)
    K, P = block["K"], block["P"]
    rows = []
    for ci, c in enumerate(block["cams"]):
        u, v, d = project(K, c["R"], c["C"], P)
        ok = (u > 0) & (u < block["width"]) & (v > 0) & (v < block["height"]) & (d < 0)
        for pi in np.nonzero(ok)[0]:
            rows.append((pi, ci, u[pi], v[pi]))
    obs = np.array(rows, dtype=[("p", int), ("c", int), ("u", float), ("v", float)])
    obs.sort(order=["p", "c"])
    obs["u"] += rng.normal(0, noise, len(obs))
    obs["v"] += rng.normal(0, noise, len(obs))
    outliers = set()
    if outlier_fraction > 0:
        counts = np.bincount(obs["p"], minlength=len(P))
        candidates = [p for p in range(len(P)) if counts[p] >= 4]
        want = int(round(outlier_fraction * len(obs)))
        chosen = rng.choice(candidates, size=min(want, len(candidates)), replace=False)
        starts = np.searchsorted(obs["p"], chosen)
        for p, s in zip(chosen, starts):
            k = s + rng.integers(0, counts[p])
            angle = rng.random() * 2 * np.pi
            mag = rng.uniform(*outlier_px)
            obs["u"][k] += mag * np.cos(angle)
            obs["v"][k] += mag * np.sin(angle)
            outliers.add((int(p), int(obs["c"][k])))
    return obs, outliers


def perturb(block, rot_deg=0.5, centre_m=1.0, point_m=0.5, keep=0, seed=3):
    """Start values: poses and points moved at random; the first `keep`
    cameras stay at the truth."""
    rng = np.random.default_rng(seed)
    cams = []
    for i, c in enumerate(block["cams"]):
        R, C = c["R"], c["C"]
        if i >= keep:
            dR = Rotation.from_rotvec(rng.normal(0, np.radians(rot_deg), 3)).as_matrix()
            R = dR @ R
            C = C + rng.normal(0, centre_m, 3)
        cams.append(dict(c, R=R, C=C))
    P = block["P"] + rng.normal(0, point_m, block["P"].shape)
    return cams, P


def fmt(x):
    return "%.6f" % x


def write_cameras(path, cams, K, numbers=17):
    with open(path, "w") as f:
        for c in cams:
            intr = [K[0], K[1], K[2], 1.0, 0.0] + [0.0] * 5
            vals = (intr[:numbers - 7] if numbers > 7 else []) + list(file_quaternion(c["R"])) + list(c["C"])
            f.write("".join("%.10f\t" % x for x in vals) + "%s\t%s\n" % (c["strip"], c["name"]))


def write_points(path, P, obs, header=True):
    starts = np.searchsorted(obs["p"], np.arange(len(P) + 1))
    with open(path, "w") as f:
        if header:
            f.write(HEADER)
        for p in range(len(P)):
            rows = obs[starts[p]:starts[p + 1]]
            f.write("%s\t%s\t%s\t%d\t" % (fmt(P[p, 0]), fmt(P[p, 1]), fmt(P[p, 2]), len(rows)))
            f.write("".join("%d\t%s\t%s\t" % (r["c"], fmt(r["u"]), fmt(r["v"])) for r in rows))
            f.write("P%d\n" % p)


def read_cameras(path):
    out = {}
    for line in open(path):
        f = line.split()
        if not f or f[0].startswith("#"):
            continue
        n = len(f) - 2
        vals = [float(x) for x in f[:n]]
        out[f[-1]] = (rotation_from_file_quaternion(vals[n - 7:n - 3]), np.array(vals[n - 3:n]))
    return out


def read_structure(path):
    names, xyz = [], []
    for line in open(path):
        f = line.split()
        if f:
            names.append(f[0])
            xyz.append([float(x) for x in f[1:4]])
    return names, np.array(xyz)


def compare(block, motion_path, structure_path):
    """Largest centre, angle and point differences from the truth."""
    est = read_cameras(motion_path)
    dc, da = 0.0, 0.0
    for c in block["cams"]:
        R, C = est[c["name"]]
        dc = max(dc, np.linalg.norm(C - c["C"]))
        da = max(da, np.degrees(Rotation.from_matrix(R @ c["R"].T).magnitude()))
    names, xyz = read_structure(structure_path)
    idx = np.array([int(n[1:]) for n in names])
    dp = np.linalg.norm(xyz - block["P"][idx], axis=1)
    return {"centre": dc, "angle_deg": da, "point_max": float(dp.max()), "point_rms": float(np.sqrt((dp ** 2).mean()))}


def angles_of(R):
    """(phi, omega, kappa) of the orientation files for world-to-camera R:
    R^T = Rx(omega) Ry(-phi) Rz(kappa)."""
    b, a, c = Rotation.from_matrix(R.T).as_euler("XYZ")
    return -a, b, c


def dump_observations(path, block, obs, pixel_size=0.0044):
    """The block as the orientation libraries hold it: "intr f x0 y0 ps W H"
    (mm, principal point offset y upward), "cam name strip qw qx qy qz X Y Z
    phi omega kappa" and "obs image point x y X Y Z" (x, y in mm about the
    principal point, y upward)."""
    K, W, H = block["K"], block["width"], block["height"]
    with open(path, "w") as f:
        f.write("intr %.12f %.12f %.12f %.12f %d %d\n" % (K[0] * pixel_size, (K[1] - W / 2) * pixel_size,
                                                        (K[2] - H / 2) * pixel_size, pixel_size, W, H))
        for c in block["cams"]:
            q = file_quaternion(c["R"])
            f.write("cam %s %s %s %s %s\n" % (c["name"], c.get("strip", "1"), " ".join("%.15f" % v for v in q),
                                              " ".join("%.10f" % v for v in c["C"]),
                                              " ".join("%.15f" % v for v in angles_of(c["R"]))))
        for r in obs:
            c = block["cams"][r["c"]]
            P = block["P"][r["p"]]
            f.write("obs %s P%d %.12f %.12f %.10f %.10f %.10f\n" % (c["name"], r["p"], (r["u"] - K[1]) * pixel_size,
                                                                   (r["v"] - K[2]) * pixel_size, P[0], P[1], P[2]))


def main(argv):
    """photoscene.py OUTDIR '{json options}': writes in_cmrs.txt, in_pts.txt,
    truth.npz and outliers.txt (point number, camera). "shift": [dX, dY, dZ]
    moves the whole block (truth and start values) after the observations
    are made, so a block in map coordinates has the observations of the same
    block at the origin."""
    out, opts = argv[1], json.loads(argv[2]) if len(argv) > 2 else {}
    block = make_block(**opts.get("block", {}))
    obs, outliers = observe(block, **opts.get("observe", {}))
    cams, P = perturb(block, **opts.get("perturb", {}))
    shift = np.array(opts.get("shift", [0.0, 0.0, 0.0]), float)
    if shift.any():
        block["cams"] = [dict(c, C=c["C"] + shift) for c in block["cams"]]
        block["P"] = block["P"] + shift
        cams = [dict(c, C=c["C"] + shift) for c in cams]
        P = P + shift
    write_cameras(os.path.join(out, "in_cmrs.txt"), cams, block["K"])
    write_points(os.path.join(out, "in_pts.txt"), P, obs)
    np.savez(os.path.join(out, "truth.npz"), P=block["P"], K=block["K"],
             R=np.array([c["R"] for c in block["cams"]]), C=np.array([c["C"] for c in block["cams"]]),
             names=np.array([c["name"] for c in block["cams"]]), width=block["width"], height=block["height"])
    with open(os.path.join(out, "outliers.txt"), "w") as f:
        for p, c in sorted(outliers):
            f.write("%d %d\n" % (p + 1, c))
    print(len(block["cams"]), len(P), len(obs), len(outliers))


def load_truth(out):
    t = np.load(os.path.join(out, "truth.npz"))
    cams = [{"name": str(n), "R": R, "C": C} for n, R, C in zip(t["names"], t["R"], t["C"])]
    return {"cams": cams, "K": t["K"], "P": t["P"], "width": int(t["width"]), "height": int(t["height"])}


if __name__ == "__main__":
    main(sys.argv)
