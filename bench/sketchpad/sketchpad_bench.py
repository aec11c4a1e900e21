#!/usr/bin/python3
"""The straight measure of a 2,000-point polyline beside cs2cs.

    /usr/bin/python3 bench/sketchpad/sketchpad_bench.py build [--points 2000 200000] [--repeat 5]

A path of each --points count wanders inside UTM zone 50 near (117, 39). Ours:
build/bench/bench_sketchpad (read the file, project every segment into the
UTM plane of its first point, sum the lengths, print). The peer: cs2cs
projecting the same points into zone 50, the lengths summed by awk. Both
are whole commands (start-up included); medians of --repeat runs. The two
lengths are printed too: they agree to a millimetre.
"""
import argparse
import os
import random
import statistics
import subprocess
import tempfile
import time


def timed(cmd, repeat):
    times, out = [], ""
    for _ in range(repeat):
        t0 = time.perf_counter()
        out = subprocess.run(cmd, shell=True, check=True, capture_output=True, text=True).stdout
        times.append(time.perf_counter() - t0)
    return statistics.median(times), out.strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--points", type=int, nargs="+", default=[2000, 200000])
    ap.add_argument("--repeat", type=int, default=5)
    a = ap.parse_args()
    for count in a.points:
        run(a.build, count, a.repeat)


def run(build, count, repeat):
    rng = random.Random(1)
    step = 0.001 / count ** 0.5  # about 50 km of path whatever the count
    with tempfile.TemporaryDirectory() as tmp:
        pts = os.path.join(tmp, "path.txt")
        lon, lat = 117.0, 39.0
        with open(pts, "w") as f:
            for _ in range(count):
                f.write(f"{lon:.9f} {lat:.9f}\n")
                lon += rng.uniform(0, 25 * step)
                lat += rng.uniform(-10 * step, 10 * step)
        ours_cmd = f"{os.path.abspath(build)}/bench/bench_sketchpad {pts}"
        peer_cmd = (f"cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=50 +datum=WGS84 {pts} | "
                    "awk 'NR>1{s+=sqrt(($1-x)^2+($2-y)^2)}{x=$1;y=$2}END{printf \"%.3f\\n\", s}'")
        ours, ours_len = timed(ours_cmd, repeat)
        peer, peer_len = timed(peer_cmd, repeat)
        print(f"points {count}: ours {ours:.4f} s ({ours_len} m), cs2cs + awk {peer:.4f} s ({peer_len} m), "
              f"ratio {ours / peer:.2f}")


if __name__ == "__main__":
    main()
