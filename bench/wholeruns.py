"""What the whole-run benchmarks share: one run of a command as its own
process, pinned to cores, with its wall time and peak resident memory from
/usr/bin/time; and the growth exponent k of time ~ size^k over sizes."""
import math
import statistics
import subprocess
import tempfile


def timed(cmd, cpus):
    """Wall seconds and peak resident MiB of one whole run of cmd on cores cpus."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
        full = ["/usr/bin/time", "-f", "%e %M", "-o", t.name, "taskset", "-c", cpus] + cmd
        subprocess.run(full, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wall, kib = t.read().split()[-2:]
        return float(wall), int(kib) / 1024.0


def growth(sizes, times):
    """The least-squares slope of log(time) over log(size); NaN for one size."""
    if len(set(sizes)) < 2:
        return float("nan")
    x = [math.log(s) for s in sizes]
    y = [math.log(t) for t in times]
    mx, my = statistics.mean(x), statistics.mean(y)
    return sum((a - mx) * (b - my) for a, b in zip(x, y)) / sum((a - mx) ** 2 for a in x)
