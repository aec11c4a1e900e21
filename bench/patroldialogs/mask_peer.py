#!/usr/bin/python3
"""The peer of paraok_bench: reads the same ".classfi" anomaly lists
(FOLDER/obs*.classfi, the layout of inspection/tests/read_classfi.py) and
splits each list's valid patches into those within the buffer radius and
the others, as one 确定 with display mode 0 does.

usage: mask_peer.py FOLDER [radius]"""
import glob
import struct
import sys

folder = sys.argv[1]
radius = float(sys.argv[2]) if len(sys.argv) > 2 else 100.0
head = struct.Struct("<i6f4i2dB2i2d2fi")
shown = hidden = 0
for path in sorted(glob.glob(f"{folder}/obs*.classfi")):
    data = open(path, "rb").read()
    (count,) = struct.unpack_from("<i", data, 0)
    pos = 4
    for _ in range(count):
        (n,) = struct.unpack_from("<i", data, pos)
        pos += 4 + n
        rec = head.unpack_from(data, pos)
        pos += head.size
        buffer, valid, nv = rec[1], rec[13], rec[-1]
        values = struct.unpack_from(f"<{nv}f", data, pos)  # read as the table reads them
        pos += 4 * nv
        if valid:
            if buffer <= radius:
                shown += 1
            else:
                hidden += 1
print(f"shown {shown} hidden {hidden}")
