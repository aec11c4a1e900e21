#!/usr/bin/python3
"""Reads a ".classfi" anomaly list with struct (little endian) and prints
its records as JSON; labels are decoded from GBK."""
import json
import struct
import sys

data = open(sys.argv[1], "rb").read()
pos = 0


def take(fmt):
    global pos
    v = struct.unpack_from("<" + fmt, data, pos)
    pos += struct.calcsize("<" + fmt)
    return v


(count,) = take("i")
records = []
for _ in range(count):
    (n,) = take("i")
    label = data[pos:pos + n].split(b"\0")[0].decode("gbk")
    pos += n
    (idx, buf, mean, mn, mx, area, conf) = take("i6f")
    c0, c1, r0, r1 = take("4i")
    cx, cy = take("2d")
    (valid,) = take("B")
    nc, nr = take("2i")
    xo, yo = take("2d")
    cs, nd = take("2f")
    (nv,) = take("i")
    vals = take(f"{nv}f")
    records.append({"label": label, "id": idx, "bufferdis": buf, "mean": mean, "min": mn, "max": mx,
                    "area": area, "confidence": conf, "cols": [c0, c1], "rows": [r0, r1], "center": [cx, cy],
                    "valid": valid, "ncols": nc, "nrows": nr, "origin": [xo, yo], "cellsize": cs, "nodata": nd,
                    "sum": sum(vals)})
print(json.dumps({"count": count, "records": records, "rest": len(data) - pos}))
