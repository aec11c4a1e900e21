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


def main():
    """Paired whole runs from the command line: the peer and ours alternated,
    both pinned to the same cores; prints each side's median wall time and
    peak memory and the ratio.

        python3 bench/wholeruns.py [-n 5] [--cpus 2,3] --vs 'PEER COMMAND' -- OUR COMMAND...
    """
    import argparse
    import shlex

    parser = argparse.ArgumentParser(description=main.__doc__.splitlines()[0])
    parser.add_argument("-n", type=int, default=5, help="runs of each side (default 5)")
    parser.add_argument("--cpus", default="0,1", help="cores both sides are pinned to (default 0,1)")
    parser.add_argument("--vs", required=True, help="the peer's command, one shell word list")
    parser.add_argument("ours", nargs=argparse.REMAINDER, help="-- then our command")
    args = parser.parse_args()
    ours = args.ours[1:] if args.ours[:1] == ["--"] else args.ours
    if not ours:
        parser.error("our command is missing after --")
    peer = shlex.split(args.vs)
    runs = {"peer": [], "ours": []}
    for _ in range(args.n):
        runs["peer"].append(timed(peer, args.cpus))
        runs["ours"].append(timed(ours, args.cpus))
    med = {k: (statistics.median(w for w, _ in v), statistics.median(m for _, m in v)) for k, v in runs.items()}
    for k in ("peer", "ours"):
        print(f"{k}: {med[k][0]:.3f} s, {med[k][1]:.0f} MiB (median of {args.n})")
    print(f"ratio ours / peer: {med['ours'][0] / med['peer'][0]:.2f}")


if __name__ == "__main__":
    main()
