#!/usr/bin/python3
"""10,000 batch model instances: frame time and RSS beside osgviewer.

    /usr/bin/python3 bench/sketchpad/batch_models_bench.py build [--instances 10000] [--frames 200] \
        [--cpus 3] [--repeat 3]

build/bench/bench_batch_models writes the model (an 8 m box), places
--instances of it on a 100 x 100 grid of 10 m (116 E, 40 N) as the batch
model tool does (a model layer: model symbol, vertex placement, instancing,
terrain clamping) and times --frames frames in a 480 x 360 pbuffer from 2 km
above the grid, after the scene has settled; it also writes peer.osgt (as
many transforms at the same places sharing the one model) and a still camera
path of the same view. osgviewer draws peer.osgt in a 480 x 360 window along
that path; its "average frame rate" after 5 s gives its frame time, and
/usr/bin/time its peak RSS. Both under testing/run-with-display.sh (Xvfb,
Mesa llvmpipe), pinned to --cpus; medians of --repeat alternating runs.
"""
import argparse
import os
import re
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DISPLAY = os.path.join(HERE, "..", "..", "testing", "run-with-display.sh")


def median(v):
    return sorted(v)[len(v) // 2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--instances", type=int, default=10000)
    ap.add_argument("--frames", type=int, default=200)
    ap.add_argument("--cpus", default="3")
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    exe = os.path.join(os.path.abspath(a.build), "bench", "bench_batch_models")
    work = tempfile.mkdtemp(prefix="batch-models-")
    ours_ms, ours_rss, peer_ms, peer_rss = [], [], [], []
    for _ in range(a.repeat):
        out = subprocess.run(["taskset", "-c", a.cpus, "bash", DISPLAY, exe, work, str(a.instances), str(a.frames)],
                             check=True, capture_output=True, text=True).stdout.split()
        placed = int(out[0])
        ours_ms.append(float(out[1]))
        ours_rss.append(int(out[2]))
        r = subprocess.run(["taskset", "-c", a.cpus, "bash", DISPLAY, "bash", "-c",
                            "/usr/bin/time -f 'peak RSS %M' timeout 13 stdbuf -o0 -e0 osgviewer "
                            "--window 0 0 480 360 -p view.path peer.osgt"], cwd=work, capture_output=True, text=True)
        text = r.stdout + r.stderr
        fps = [float(f) for f in re.findall(r"average frame rate = ([0-9.]+)", text)]
        rss = re.findall(r"peak RSS (\d+)", text)
        if fps and rss:
            peer_ms.append(1000.0 / fps[-1])
            peer_rss.append(int(rss[-1]))
    print("%d instances, 480 x 360; CPUs %s; medians of %d" % (a.instances, a.cpus, a.repeat))
    print("ours (model layer, instanced): %d placed, %.2f ms/frame, peak RSS %d kB"
          % (placed, median(ours_ms), median(ours_rss)))
    if peer_ms:
        print("osgviewer (%d shared children): %.2f ms/frame, peak RSS %d kB"
              % (a.instances, median(peer_ms), median(peer_rss)))
        print("ratio ours / osgviewer: frame time %.2f, RSS %.2f"
              % (median(ours_ms) / median(peer_ms), median(ours_rss) / median(peer_rss)))
    else:
        print("osgviewer: no frame rate reported")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
