"""Writes octree point clouds (cloud.js, .hrc hierarchy files, node point
files) with Python's struct module: the second writer of the format the
clearance analysis reads, for test fixtures.

    write_cloud(folder, points, attributes=DEFAULT_ATTRIBUTES, node_capacity=1000,
                step=5, spacing=1.0, box=None, projection="", offset=None)

points: a dict of NumPy arrays of one length: "xyz" (n x 3, float64) and,
optionally, "rgb" (n x 3 uint8), "intensity" (uint16), "classification"
(uint8), "flags" (uint32), "geocentric" (n x 3 float). Each node keeps the
first node_capacity points (in the given order) of those that fall into its
box and hands the rest to its eight octants. Returns the list of node names
in breadth-first order. projection (a reference-system text) and offset (the
origin the coordinates are relative to, [x, y, z]) go into cloud.js for the
globe host, which places the cloud with them.

    write_node(path, box_min, box_max, attributes, points, spacing, index, level)
    read_node(path, attributes) -> dict of arrays (the same keys)
"""
import json
import os
import struct

import numpy as np

SIZES = {"POSITION_CARTESIAN": 12, "COLOR_PACKED": 4, "INTENSITY": 2, "CLASSIFICATION": 1,
         "NORMAL_SPHEREMAPPED": 2, "NORMAL_OCT16": 2, "NORMAL": 12, "USINGFLAGS": 4,
         "POSITION_GEOCENTRIC": 12}
DEFAULT_ATTRIBUTES = ["POSITION_CARTESIAN", "COLOR_PACKED", "INTENSITY", "CLASSIFICATION", "USINGFLAGS"]


def _field(points, key, n, shape, dtype):
    if key in points:
        return np.asarray(points[key]).astype(dtype).reshape((n,) + shape)
    return np.zeros((n,) + shape, dtype)


def node_bytes(box_min, box_max, attributes, points, spacing, index, level):
    xyz = np.asarray(points["xyz"], dtype=np.float64).reshape(-1, 3)
    n = len(xyz)
    lo, hi = np.asarray(box_min, float), np.asarray(box_max, float)
    size = hi - lo
    centre = (lo + hi) * 0.5
    header = struct.pack("<if3ffif i3f".replace(" ", ""), n, spacing, *centre,
                         0.5 * float(np.sqrt((size ** 2).sum())), max(index, 0), float(size.max()), level, *lo)
    blocks = []
    for name in attributes:
        if name == "POSITION_CARTESIAN":
            blocks.append(xyz.astype("<f4").tobytes())
        elif name == "POSITION_GEOCENTRIC":
            blocks.append(_field(points, "geocentric", n, (3,), np.float64).astype("<f4").tobytes())
        elif name == "COLOR_PACKED":
            rgb = _field(points, "rgb", n, (3,), np.uint8)
            black = (rgb == 0).all(axis=1)
            rgb[black] = 255
            blocks.append(np.concatenate([rgb, np.full((n, 1), 255, np.uint8)], axis=1).tobytes())
        elif name == "INTENSITY":
            blocks.append(_field(points, "intensity", n, (), np.uint16).astype("<u2").tobytes())
        elif name == "CLASSIFICATION":
            blocks.append(_field(points, "classification", n, (), np.uint8).tobytes())
        elif name == "USINGFLAGS":
            blocks.append(_field(points, "flags", n, (), np.uint32).astype("<u4").tobytes())
        else:
            blocks.append(bytes(n * SIZES[name]))
    return header + b"".join(blocks)


def write_node(path, box_min, box_max, attributes, points, spacing, index, level):
    with open(path, "wb") as f:
        f.write(node_bytes(box_min, box_max, attributes, points, spacing, index, level))


def read_node(path, attributes):
    data = open(path, "rb").read()
    (n,) = struct.unpack_from("<i", data, 0)
    at = 48
    out = {}
    for name in attributes:
        size = SIZES[name] * n
        block = data[at:at + size]
        if name == "POSITION_CARTESIAN":
            out["xyz"] = np.frombuffer(block, "<f4").reshape(n, 3).astype(np.float64)
        elif name == "POSITION_GEOCENTRIC":
            out["geocentric"] = np.frombuffer(block, "<f4").reshape(n, 3).astype(np.float64)
        elif name == "COLOR_PACKED":
            out["rgb"] = np.frombuffer(block, np.uint8).reshape(n, 4)[:, :3]
        elif name == "INTENSITY":
            out["intensity"] = np.frombuffer(block, "<u2")
        elif name == "CLASSIFICATION":
            out["classification"] = np.frombuffer(block, np.uint8)
        elif name == "USINGFLAGS":
            out["flags"] = np.frombuffer(block, "<u4")
        at += size
    return out


def _child_box(lo, hi, i):
    mid = lo + (hi - lo) / 2
    clo, chi = lo.copy(), hi.copy()
    for axis, bit in ((0, 4), (1, 2), (2, 1)):
        if i & bit:
            clo[axis] = mid[axis]
        else:
            chi[axis] = mid[axis]
    return clo, chi


def _hierarchy_path(name, step):
    d = name[1:]
    return "r/" + "".join(d[i * step:(i + 1) * step] + "/" for i in range(len(d) // step))


def write_cloud(folder, points, attributes=DEFAULT_ATTRIBUTES, node_capacity=1000, step=5, spacing=1.0,
                box=None, projection="", offset=None):
    xyz = np.asarray(points["xyz"], dtype=np.float64).reshape(-1, 3)
    n = len(xyz)
    if box is None:
        lo = xyz.min(axis=0)
        side = float((xyz.max(axis=0) - lo).max()) or 1.0
        box = (lo, lo + side)
    lo, hi = np.asarray(box[0], float), np.asarray(box[1], float)
    os.makedirs(os.path.join(folder, "data", "r"), exist_ok=True)

    nodes = {}  # name -> (lo, hi, level, index, point indices, child mask)
    order = []
    queue = [("r", lo, hi, 0, -1, np.arange(n))]
    while queue:
        name, blo, bhi, level, index, members = queue.pop(0)
        own, rest = members[:node_capacity], members[node_capacity:]
        mask = 0
        if len(rest):
            p = xyz[rest]
            # Upper half from the middle on, as the store descends.
            m = np.minimum((2 * (p - blo) / (bhi - blo)).astype(int), 1)
            octant = m[:, 0] * 4 + m[:, 1] * 2 + m[:, 2]
            for i in range(8):
                sel = rest[octant == i]
                if len(sel):
                    mask |= 1 << i
                    clo, chi = _child_box(blo, bhi, i)
                    queue.append((name + str(i), clo, chi, level + 1, i, sel))
        nodes[name] = (blo, bhi, level, index, own, mask)
        order.append(name)

    for name in order:
        blo, bhi, level, index, own, mask = nodes[name]
        sub = {k: np.asarray(v)[own] for k, v in points.items()}
        folder_of = os.path.join(folder, "data", _hierarchy_path(name, step))
        os.makedirs(folder_of, exist_ok=True)
        write_node(os.path.join(folder_of, name + ".bin"), blo, bhi, attributes, sub,
                   np.float32(spacing) / np.float32(2 ** level), index, level)

    # Hierarchy: one file per chunk root (levels 0, step, 2 step, ...), its
    # records breadth first over the chunk's levels.
    for name in order:
        level = nodes[name][2]
        if level % step:
            continue
        records, chunk = [], [name]
        k = 0
        while k < len(chunk):
            cur = chunk[k]
            k += 1
            if nodes[cur][2] >= level + step:
                continue
            mask = nodes[cur][5]
            records.append(struct.pack("<Bi", mask, len(nodes[cur][4])))
            chunk.extend(cur + str(i) for i in range(8) if mask & (1 << i))
        path = os.path.join(folder, "data", _hierarchy_path(name, step))
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, name + ".hrc"), "wb") as f:
            f.write(b"".join(records))

    desc = {
        "version": "1.7", "octreeDir": "data", "projection": projection, "points": int(n),
        "boundingBox": {"lx": lo[0], "ly": lo[1], "lz": lo[2], "ux": hi[0], "uy": hi[1], "uz": hi[2]},
        "tightBoundingBox": {"lx": float(xyz[:, 0].min()), "ly": float(xyz[:, 1].min()),
                             "lz": float(xyz[:, 2].min()), "ux": float(xyz[:, 0].max()),
                             "uy": float(xyz[:, 1].max()), "uz": float(xyz[:, 2].max())},
        "pointAttributes": list(attributes), "spacing": spacing, "scale": 0.001,
        "hierarchyStepSize": step,
    }
    if offset is not None:
        desc["offset"] = [float(v) for v in offset]
    with open(os.path.join(folder, "cloud.js"), "w") as f:
        json.dump(desc, f, indent=1)
    return order
