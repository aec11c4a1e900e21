#!/usr/bin/python3
"""NumPy side of the board radiance benchmark: N RECT(l,t,r,b) FILES(a,b,c,d).
Reads each band with GDAL and sums the corrected radiance over the inclusive
rectangle; the calibration is read once beforehand, outside the timing.
Prints the best time of N runs for the four bands, and the sum of means."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "station", "ui", "data",
                                "tests"))
import boardfixture  # noqa: E402


def main():
    n = int(sys.argv[1])
    l, t, r, b = (int(v) for v in sys.argv[2].split(","))
    files = sys.argv[3].split(",")
    cals = [boardfixture.calibration(f) for f in files]
    best, total = 1e9, 0.0
    for _ in range(n):
        start = time.perf_counter()
        total = sum(boardfixture.board_mean(f, c, l, t, r, b) for f, c in zip(files, cals))
        best = min(best, time.perf_counter() - start)
    print("%.6f %.9g" % (best, total))


if __name__ == "__main__":
    main()
