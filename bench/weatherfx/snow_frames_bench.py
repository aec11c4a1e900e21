#!/usr/bin/python3
"""Weatherfx's snow (tool 710): frame time with the effect off and on.

    /usr/bin/python3 bench/weatherfx/snow_frames_bench.py build [--frames 200] [--rounds 3] \
        [--cpus 2-7] [--repeat 2]

build/bench/weatherfx_snow_bench draws a small scene (a 2 km ground square
and a 200,000-point cloud, seen from 30 m up) into an 800 x 600 pbuffer
under testing/run-with-display.sh (Xvfb, Mesa llvmpipe) and times --frames
frames with the snow off, then on as the tool puts it, then the same effect
put in by plain OSG (no tool), --rounds times in one process (the three
alternate). The peer is plain OSG drawing the same effect; the viewer with
the snow off shows what the effect itself costs. Pinned to --cpus.
"""
import argparse
import os
import statistics
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
DISPLAY = os.path.join(HERE, "..", "..", "testing", "run-with-display.sh")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--frames", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--cpus", default="2-7")
    ap.add_argument("--repeat", type=int, default=2)
    a = ap.parse_args()
    exe = os.path.join(os.path.abspath(a.build), "bench", "weatherfx_snow_bench")
    off, on, plain = [], [], []
    for _ in range(a.repeat):
        out = subprocess.run(["taskset", "-c", a.cpus, "bash", DISPLAY, exe, str(a.frames), str(a.rounds)],
                             check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            if not line.startswith(("off ", "on ", "plain ")):
                continue  # osgParticle's own prints
            kind, ms = line.split()
            {"on": on, "off": off, "plain": plain}[kind].append(float(ms))
    print("frames per part %d; CPUs %s; %d processes x %d rounds, off, on and plain OSG alternating" % (
        a.frames, a.cpus, a.repeat, a.rounds))
    print("snow off: %s ms/frame" % ", ".join("%.2f" % v for v in off))
    print("snow on:  %s ms/frame" % ", ".join("%.2f" % v for v in on))
    print("plain OSG snow: %s ms/frame" % ", ".join("%.2f" % v for v in plain))
    print("ratio on / plain OSG (pairwise): %s; medians %.2f / %.2f ms = %.2f" % (
        ", ".join("%.2f" % (b / p) for p, b in zip(plain, on)), statistics.median(on), statistics.median(plain),
        statistics.median(on) / statistics.median(plain)))
    print("ratio on / off (pairwise): %s; medians %.2f / %.2f ms = %.2f" % (
        ", ".join("%.2f" % (b / o) for o, b in zip(off, on)), statistics.median(on), statistics.median(off),
        statistics.median(on) / statistics.median(off)))


if __name__ == "__main__":
    main()
