#!/usr/bin/python3
"""Fixture maker and independent NumPy reference for the processing tests.

capture DIR ...      four UInt16 band GeoTIFFs with Exif/XMP calibration keys
                     (written with the exiv2 tool) and a geotransform on band 1
warp IN OUT H9       reference warp (inverse mapping, bilinear, truncation)
reflect ...          reference reflectance of a band from its own metadata
products ...         reference index, coverage and crop growth products
colours REFDIR ...   expected colours of the products' images from those references
texture OUT W H      a textured 8-bit image for the registration test
"""
import argparse
import json
import os
import re
import subprocess
import sys

import numpy as np
from osgeo import gdal

def camera_namespaces():
    """Prefix -> URI of the camera's XMP namespaces, read from cameraxmp.h so
    the reader, these fixtures and the simulated camera share one set."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "include", "skylookprocessing",
                          "cameraxmp.h")
    text = open(header, encoding="utf-8").read()
    prefixes = dict(re.findall(r'k(\w+)Prefix\[\] = "([^"]+)"', text))
    uris = dict(re.findall(r'k(\w+)Ns\[\] = "([^"]+)"', text))
    return {prefixes[k]: uris[k] for k in prefixes}


NS = camera_namespaces()
BANDS = ["555nm", "660nm", "720nm", "840nm"]


def band_meta(k, width, height, make):
    """Calibration of band k (0..3); plausible numbers that keep reflectance in range."""
    return {
        "make": make,
        "cal": [1.0 + 0.05 * k, 0.5 + 0.01 * k, 0.01 * k],
        "poly": [1.0, 1e-4, 2e-6, -1e-9, 0.0, 0.0, 0.0],
        "centre": [width / 2.0 + 0.5 * k, height / 2.0 - 0.25 * k],
        "exposure": 0.002 + 0.0001 * k,
        "gain": 1.0 + 0.02 * k,
        "black": 1024 + 64 * k,
        "focal": "55/10",
    }


def write_metadata(path, m, skip=()):
    cmds = ["reg %s %s" % (p, u) for p, u in NS.items()]
    calkey = "Fernlux" if m["make"].lower() == "fernlux" else "KALMOR"
    sets = {
        "Exif.Image.Make": "Ascii " + m["make"],
        "Exif.Image.BlackLevel": "Long %d" % m["black"],
        "Exif.Photo.FocalLength": "Rational " + m["focal"],
        "Xmp.%s.RadiometricCalibration_NM" % calkey: "XmpText " + ",".join(repr(v) for v in m["cal"]),
        "Xmp.Camera.VignettingPolynomial_NM": "XmpText " + ",".join(repr(v) for v in m["poly"]),
        "Xmp.Camera.VignettingCenter_NM": "XmpText " + ",".join(repr(v) for v in m["centre"]),
        "Xmp.Camera.IrradianceExposureTime": "XmpText " + repr(m["exposure"]),
        "Xmp.Camera.IrradianceGain": "XmpText " + repr(m["gain"]),
    }
    for key, value in sets.items():
        if key not in skip:
            cmds.append("set %s %s" % (key, value))
    args = ["exiv2"]
    for c in cmds:
        args += ["-M", c]
    subprocess.run(args + [path], check=True)


def capture(a):
    rng = np.random.default_rng(a.seed)
    names = a.names.split(",") if a.names else ["%s%s.tif" % (a.prefix, tag) for tag in BANDS]
    sizes = {}
    for spec in a.band_size:
        k, wh = spec.split(":")
        sizes[int(k)] = tuple(int(v) for v in wh.split("x"))
    paths = []
    for k, tag in enumerate(BANDS):
        w, h = sizes.get(k, (a.width, a.height))
        yy, xx = np.mgrid[0:h, 0:w]
        # Smooth field plus noise: vegetation-like in one half, soil-like in the other.
        if a.smooth:  # wide classes for the colour checks
            base = 8000 + 2000 * k + 4000 * np.sin(xx / 40.0 + k) * np.cos(yy / 30.0)
        else:
            base = 8000 + 2000 * k + 4000 * np.sin(xx / 7.0 + k) * np.cos(yy / 5.0)
        if k == 3:
            base = base + 12000 * (xx > w // 2)
        if k == 1:
            base = base - 4000 * (xx > w // 2)
        data = base if a.smooth else base + rng.integers(-500, 500, size=(h, w))
        data = np.clip(data, 1, 65535).astype(np.uint16)
        if not a.smooth:
            data[rng.integers(0, h, 5), rng.integers(0, w, 5)] = 0
        if a.hole and k == 0:  # a block without data
            x0, y0, hw, hh = (int(v) for v in a.hole.split(","))
            data[y0:y0 + hh, x0:x0 + hw] = 0
        path = "%s/%s" % (a.dir, names[k])
        ds = gdal.GetDriverByName("GTiff").Create(path, w, h, 1, gdal.GDT_UInt16,
                                                  options=["COMPRESS=LZW"] if a.compress else [])
        if k == 0:
            ds.SetGeoTransform([116.0, 0.05, 0.0, 39.0, 0.0, -0.05])
        ds.GetRasterBand(1).WriteArray(data)
        ds = None
        m = band_meta(k, w, h, a.make)
        skip = a.skip.split(",") if (a.skip and k == a.skip_band) else ()
        write_metadata(path, m, skip)
        paths.append(path)
    print("\n".join(paths))


def read_meta(path):
    out = subprocess.run(["exiv2", "-Pkv", path], capture_output=True, text=True).stdout
    kv = {}
    for line in out.splitlines():
        parts = line.split(None, 1)
        if len(parts) == 2:
            kv[parts[0]] = parts[1].strip()
    make = kv.get("Exif.Image.Make", "")
    calkey = "Xmp.Fernlux.RadiometricCalibration_NM" if make.lower() == "fernlux" \
        else "Xmp.KALMOR.RadiometricCalibration_NM"
    nums = lambda key: [float(v) for v in kv[key].split(",")]
    return {
        "cal": nums(calkey),
        "poly": nums("Xmp.Camera.VignettingPolynomial_NM"),
        "centre": nums("Xmp.Camera.VignettingCenter_NM"),
        "exposure": float(kv["Xmp.Camera.IrradianceExposureTime"]),
        "gain": float(kv["Xmp.Camera.IrradianceGain"]),
        "black": int(kv["Exif.Image.BlackLevel"]),
    }


def read(path, dtype=np.float64):
    ds = gdal.Open(path)
    return ds.GetRasterBand(1).ReadAsArray().astype(dtype)


def write(path, arr, gtype=gdal.GDT_Float32):
    h, w = arr.shape
    ds = gdal.GetDriverByName("GTiff").Create(path, w, h, 1, gtype)
    ds.GetRasterBand(1).WriteArray(arr)
    ds = None


def reflectance(meta, dn, ref, rad):
    """L x ref / rad per the camera's pixel model (float64, unclamped)."""
    h, w = dn.shape
    yy, xx = np.mgrid[0:h, 0:w]
    r = np.hypot(xx + 1 - meta["centre"][0], yy + 1 - meta["centre"][1])
    v = sum(c * r ** i for i, c in enumerate(meta["poly"]))
    c1, c2, c3 = meta["cal"][:3]
    k = meta["exposure"] * c2 * 1000.0 * meta["gain"] + c3
    with np.errstate(divide="ignore", invalid="ignore"):
        L = (dn - meta["black"]) / ((1.0 / v) * c1 * k)
        out = L * ref / rad
    out[dn == 0] = 0.0
    return out


def warp_array(src, H):
    H = np.array(H, dtype=np.float64).reshape(3, 3)
    h, w = src.shape
    out = np.zeros((h, w), dtype=np.uint16)
    if abs(np.linalg.det(H)) == 0:
        return out
    Hi = np.linalg.inv(H)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    q = np.tensordot(Hi, np.stack([xx, yy, np.ones_like(xx)]), axes=1)
    with np.errstate(divide="ignore", invalid="ignore"):
        X = q[0] / q[2]
        Y = q[1] / q[2]
    ok = np.isfinite(X) & np.isfinite(Y)
    ix = np.where(ok, np.floor(np.nan_to_num(X)), -1).astype(np.int64)
    iy = np.where(ok, np.floor(np.nan_to_num(Y)), -1).astype(np.int64)
    ok &= (ix >= 1) & (iy >= 1) & (ix <= w - 2) & (iy <= h - 2)
    fx = np.where(ok, X - ix, 0)
    fy = np.where(ok, Y - iy, 0)
    ixc = np.clip(ix, 0, w - 2)
    iyc = np.clip(iy, 0, h - 2)
    s = src.astype(np.float64)
    v = ((1 - fx) * (1 - fy) * s[iyc, ixc] + fx * (1 - fy) * s[iyc, ixc + 1]
         + (1 - fx) * fy * s[iyc + 1, ixc] + fx * fy * s[iyc + 1, ixc + 1])
    out[ok] = np.trunc(v[ok]).astype(np.uint16)
    return out


def warp(a):
    H = [float(v) for v in a.h.split(",")]
    write(a.out, warp_array(read(a.input), H), gdal.GDT_UInt16)


def capture_reflectances(a):
    """Registered, calibrated reflectance of the four bands (float64, unclamped)."""
    rad = [float(v) for v in a.radiance.split(",")]
    ref = [float(v) for v in a.ref.split(",")]
    regs = json.loads(a.reg)
    bands = a.bands.split(",")
    out = []
    for k, path in enumerate(bands):
        dn = read(path)
        if k > 0:
            dn = warp_array(dn, regs[k - 1]).astype(np.float64)
        out.append(reflectance(read_meta(path), dn, ref[k], rad[k]))
    return out


def products(a):
    r = capture_reflectances(a)
    clamped = [np.clip(x, 0, 1) for x in r]
    res = {}
    # Custom formula on the clamped reflectances (outside [0, 1] counts as 0).
    if a.formula:
        env = {}
        for k in range(4):
            x = clamped[k].copy()
            env["b%d" % (k + 1)] = x
        with np.errstate(divide="ignore", invalid="ignore"):
            v = eval(a.formula.replace("\u00d7", "*"), {"__builtins__": {}}, env)
        v = np.asarray(v, dtype=np.float64) * np.ones_like(clamped[0])
        v = np.where(np.isnan(v), 0.0, v)
        write(a.outdir + "/formula.tif", v)
    g, rd, e, n = clamped
    blank = (np.abs(g) <= 1e-5) | (np.abs(rd) <= 1e-5) | (np.abs(e) <= 1e-5) | (np.abs(n) <= 1e-5)
    with np.errstate(divide="ignore", invalid="ignore"):
        for tag, other in (("NDVI", rd), ("GNDVI", g), ("NDRE", e)):
            vi = (n - other) / (n + other)
            vi = np.where(np.isnan(vi), 0.0, np.clip(vi, -1, 1))
            vi[blank] = 3.0
            write("%s/%s.tif" % (a.outdir, tag), vi)
        # Coverage preview.
        ndvi = (n - rd) / (n + rd)
        span = a.ndvi_veg - a.ndvi_soil
        c = (ndvi - a.ndvi_soil) / span
        c = np.where((c < 0) | (ndvi < 0.35), 0.0, np.minimum(c, 1.0))
        c = np.where((e / rd < a.rrvi) | (rd - g >= a.gred), 0.0, c)
        valid = ~blank
        cov = np.where(valid & (np.abs(c) > 1e-5), c, np.nan)
        write(a.outdir + "/vc.tif", cov)
        res["vc_valid"] = int(valid.sum())
        res["vc_ratio"] = float(c[valid].sum() / max(1, valid.sum()))
        # Crop growth.
        s = n + rd
        gvalid = s != 0
        gndvi = np.where(gvalid, (n - rd) / np.where(gvalid, s, 1), 0.0)
        crop = gvalid & (gndvi > a.crop_ndvi) & ((rd - g) < a.crop_gred)
        write(a.outdir + "/growth.tif", np.where(crop, gndvi, 0.0))
        res["crop_valid"] = int(gvalid.sum())
        res["crop_count"] = int(crop.sum())
        # Single-object reflectance products (UInt16).
        for k in range(4):
            write("%s/ref16_%d.tif" % (a.outdir, k + 1),
                  np.trunc(np.clip(r[k], 0, 1) * 65535.0).astype(np.uint16), gdal.GDT_UInt16)
            write("%s/ref32_%d.tif" % (a.outdir, k + 1), clamped[k])
    json.dump(res, open(a.outdir + "/reference.json", "w"))


# The colour ramp: 12 classes x 6 schemes (R, G, B), as the product
# specification lists it; written out here apart from the product code.
RAMP = [
    [(10, 10, 10), (253, 36, 29), (221, 50, 39), (86, 86, 86), (241, 250, 238), (0, 0, 140)],
    [(31, 31, 31), (249, 120, 36), (233, 95, 60), (121, 121, 121), (230, 245, 225), (50, 70, 200)],
    [(53, 53, 53), (245, 203, 43), (247, 152, 87), (166, 166, 166), (213, 237, 207), (200, 125, 10)],
    [(76, 76, 76), (246, 254, 51), (253, 187, 112), (197, 197, 197), (189, 229, 182), (255, 220, 130)],
    [(97, 97, 97), (246, 252, 57), (254, 216, 145), (221, 221, 221), (166, 219, 160), (120, 90, 0)],
    [(117, 117, 117), (202, 253, 41), (255, 239, 172), (246, 246, 246), (138, 206, 136), (255, 0, 0)],
    [(139, 139, 139), (163, 254, 28), (240, 249, 186), (253, 239, 233), (105, 191, 113), (255, 160, 30)],
    [(161, 161, 161), (123, 254, 14), (211, 237, 177), (249, 209, 192), (77, 177, 99), (170, 255, 40)],
    [(182, 182, 182), (87, 246, 10), (185, 163, 168), (246, 179, 149), (55, 160, 85), (130, 255, 90)],
    [(203, 203, 203), (61, 175, 81), (150, 207, 168), (237, 136, 113), (27, 133, 63), (0, 255, 0)],
    [(225, 225, 225), (37, 105, 150), (106, 175, 175), (223, 83, 81), (3, 111, 46), (50, 150, 50)],
    [(245, 245, 245), (13, 37, 217), (64, 146, 182), (208, 23, 46), (0, 88, 35), (0, 80, 10)],
]
VEGETATION_BREAKS = [-1.0, -0.75, -0.3, -0.2, -0.1, 0.0, 0.1, 0.2, 0.3, 0.4, 0.6, 0.8, 1.0]
NO_DATA = (255, 250, 250)


def ramp_colours(v, breaks, scheme):
    """RGB of every value by its class; values of no class keep the no-data colour."""
    out = np.empty(v.shape + (3,), np.uint8)
    out[...] = NO_DATA
    for c in range(12):
        upper = (v < breaks[c + 1]) if c < 11 else (v <= breaks[c + 1])
        out[(breaks[c] <= v) & upper] = RAMP[c][scheme]
    return out


def write_rgb(path, rgb):
    h, w, _ = rgb.shape
    ds = gdal.GetDriverByName("GTiff").Create(path, w, h, 3, gdal.GDT_Byte)
    for i in range(3):
        ds.GetRasterBand(i + 1).WriteArray(rgb[:, :, i])
    ds = None


def colours(a):
    """Expected colour images (unrotated) of the products, from the NumPy
    reference rasters that "products" wrote into the same folder."""
    d = a.refdir
    refl = [read("%s/ref32_%d.tif" % (d, k + 1)) for k in range(4)]
    blank = np.zeros(refl[0].shape, bool)
    for r in refl:
        blank |= np.abs(r) <= 1e-5
    # Custom index: 13 breaks spread evenly over the value range, 0 included.
    if os.path.exists(d + "/formula.tif"):
        v = read(d + "/formula.tif", np.float32).astype(np.float64)
        lo, hi = min(0.0, float(v.min())), max(0.0, float(v.max()))
        delta = (hi - lo) / 12.0
        breaks = [lo]
        for _ in range(11):
            breaks.append(breaks[-1] + delta)
        breaks.append(hi)
        rgb = ramp_colours(v, breaks, a.custom_scheme)
        rgb[blank] = NO_DATA
        write_rgb(d + "/colour_custom.tif", rgb)
    # Vegetation index images: fixed breaks, scheme 5, the marker 3.0 as no data.
    for tag in ("NDVI", "GNDVI", "NDRE"):
        v = read("%s/%s.tif" % (d, tag), np.float32).astype(np.float64)
        rgb = ramp_colours(v, VEGETATION_BREAKS, 5)
        rgb[v == 3.0] = NO_DATA
        write_rgb("%s/colour_%s.tif" % (d, tag), rgb)
    # Crop growth image: 0 (not crop, no data) in the no-data colour.
    v = read(d + "/growth.tif", np.float32).astype(np.float64)
    rgb = ramp_colours(v, VEGETATION_BREAKS, 5)
    rgb[np.abs(v) <= 1e-5] = NO_DATA
    write_rgb(d + "/colour_growth.tif", rgb)
    # Coverage preview: two colours; NaN coverage of a valid pixel is bare,
    # a blank pixel takes the vegetation colour.
    veg, other = RAMP[11][a.preview_scheme], RAMP[0][a.preview_scheme]
    c = read(d + "/vc.tif")
    rgb = np.empty(c.shape + (3,), np.uint8)
    rgb[...] = veg
    rgb[np.isnan(c) & ~blank] = other
    write_rgb(d + "/colour_preview.tif", rgb)
    # Vegetation mask of the index worker: two colours and no data.
    g, r, _, n = refl
    with np.errstate(divide="ignore", invalid="ignore"):
        is_veg = ((n - r) / (n + r) > a.mask_ndvi) & (a.mask_gred > r - g)
    rgb = np.empty(c.shape + (3,), np.uint8)
    rgb[...] = RAMP[0][a.mask_scheme]
    rgb[is_veg] = RAMP[11][a.mask_scheme]
    rgb[blank] = NO_DATA
    write_rgb(d + "/colour_mask.tif", rgb)


def texture(a):
    rng = np.random.default_rng(7)
    img = np.zeros((a.height, a.width), np.float64)
    # Blobs and bars at several scales give SIFT plenty of distinct corners.
    for _ in range(120):
        cx, cy = rng.uniform(0, a.width), rng.uniform(0, a.height)
        rr = rng.uniform(3, 14)
        yy, xx = np.mgrid[0:a.height, 0:a.width]
        img += rng.uniform(40, 120) * (((xx - cx) ** 2 + (yy - cy) ** 2) < rr * rr)
    for _ in range(40):
        x0, y0 = rng.integers(0, a.width - 20), rng.integers(0, a.height - 20)
        img[y0:y0 + rng.integers(4, 20), x0:x0 + rng.integers(4, 20)] += rng.uniform(30, 90)
    img = np.clip(img + rng.normal(0, 2, img.shape), 0, 255).astype(np.uint8)
    ds = gdal.GetDriverByName("GTiff").Create(a.out, a.width, a.height, 1, gdal.GDT_UInt16)
    ds.GetRasterBand(1).WriteArray(img.astype(np.uint16) * 200)
    ds = None


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    c = sub.add_parser("capture")
    c.add_argument("dir")
    c.add_argument("--prefix", default="IMG_0001_")
    c.add_argument("--width", type=int, default=80)
    c.add_argument("--height", type=int, default=60)
    c.add_argument("--seed", type=int, default=1)
    c.add_argument("--make", default="Fernlux")
    c.add_argument("--skip", default="", help="comma-separated keys left out")
    c.add_argument("--skip-band", type=int, default=-1)
    c.add_argument("--names", default="", help="comma-separated file names of bands 1..4")
    c.add_argument("--band-size", action="append", default=[], help="K:WxH, band K (0..3) of another size")
    c.add_argument("--smooth", action="store_true", help="no noise, no scattered zero counts")
    c.add_argument("--hole", default="", help="x,y,w,h: zero counts in band 1")
    c.add_argument("--compress", action="store_true", help="band images stored LZW-compressed")
    c.set_defaults(fn=capture)
    w = sub.add_parser("warp")
    w.add_argument("input")
    w.add_argument("out")
    w.add_argument("h")
    w.set_defaults(fn=warp)
    r = sub.add_parser("products")
    r.add_argument("outdir")
    r.add_argument("--bands", required=True)
    r.add_argument("--radiance", required=True)
    r.add_argument("--ref", required=True)
    r.add_argument("--reg", required=True)
    r.add_argument("--formula", default="")
    r.add_argument("--ndvi-soil", type=float, default=0.2)
    r.add_argument("--ndvi-veg", type=float, default=0.8)
    r.add_argument("--gred", type=float, default=0.05)
    r.add_argument("--rrvi", type=float, default=1.0)
    r.add_argument("--crop-ndvi", type=float, default=0.2)
    r.add_argument("--crop-gred", type=float, default=-0.01)
    r.set_defaults(fn=products)
    o = sub.add_parser("colours")
    o.add_argument("refdir")
    o.add_argument("--custom-scheme", type=int, default=5)
    o.add_argument("--preview-scheme", type=int, default=0)
    o.add_argument("--mask-scheme", type=int, default=0)
    o.add_argument("--mask-ndvi", type=float, default=0.3)
    o.add_argument("--mask-gred", type=float, default=0.05)
    o.set_defaults(fn=colours)
    t = sub.add_parser("texture")
    t.add_argument("out")
    t.add_argument("width", type=int)
    t.add_argument("height", type=int)
    t.set_defaults(fn=texture)
    a = p.parse_args()
    a.fn(a)


if __name__ == "__main__":
    sys.exit(main())
