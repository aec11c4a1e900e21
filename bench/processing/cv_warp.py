#!/usr/bin/python3
"""Reference warp for the benchmark: OpenCV's warpPerspective (bilinear) on
one 16-bit band; prints the seconds of the warp call alone. Uses OpenCV's own
TIFF reader (loading GDAL's Python module beside cv2 crashes on Debian 12)."""
import sys
import time

import cv2
import numpy as np

src = cv2.imread(sys.argv[1], cv2.IMREAD_UNCHANGED)
H = np.array([float(v) for v in sys.argv[3].split(",")]).reshape(3, 3)
repeat = int(sys.argv[4]) if len(sys.argv) > 4 else 1
t0 = time.perf_counter()
for _ in range(repeat):
    out = cv2.warpPerspective(src, H, (src.shape[1], src.shape[0]), flags=cv2.INTER_LINEAR)
seconds = (time.perf_counter() - t0) / repeat
cv2.imwrite(sys.argv[2], out)
print(seconds)
