#!/usr/bin/python3
"""Ductnet's three paging and loading paths at three sizes, whole processes:
ours beside the tool a user would run instead on the same input, both pinned
to the same cores, alternated, medians of --repeat runs; wall time, peak
resident memory and the growth exponent over the sizes.

    /usr/bin/python3 bench/ductnet/ductnet_runs.py BUILD paging|net|openline \
        [--sizes ...] [--cpus 4-5] [--repeat 3] [--work /tmp/ductnet_runs] [--before BUILD0]

With --before, each round runs BUILD0's program (an earlier build, say
main's) first, then BUILD's, then the peer, and the before column is printed
beside.

paging    all 64 leaves of a lines-only net (`pipe_paging_bench N WORK ours`)
          beside `sqlite3` running the same join; sizes in segments
          (default 100000,300000,1000000).
pagingread  as paging, but ours only reads what the peer reads: every kind's
          join read into its records through Ductnet's loader, no tile
          (`pipe_paging_bench N WORK read`): what the tiles cost is paging
          less this.
net       all 64 leaves of a net with fittings and wells (network_bench.py's
          rings of ten points, `bench_pipe_network tiles WORK`) beside
          `sqlite3` running the join and the 64 leaves' range queries; sizes
          in rings (500,2000,5000: 5,000 / 20,000 / 50,000 points and lines).
netbare   as net on the same net with its elbows' 测点性质 cleared, so that
          no fitting is built (the wells stay): what the fittings cost is
          net less this, the peer reading the same rows.
netrecords  as net, but ours only reads what the peer reads, through
          Ductnet's loaders (`bench_pipe_network records WORK`: every kind's
          join and point rows, each leaf's lines and points found), no scene:
          what the scene itself costs is net less this.
openline  "OpenLine:" on a GeoJSON of lines of 5 points (openline_bench.py's
          file, `bench_pipe_network openline DEM FILE`) beside `ogrinfo -al`;
          sizes in lines (1000,2000,4000).
openphases  as openline, and the same process stopped at each step of the
          command (`bench_pipe_network openline DEM FILE setup|parse|ground`:
          the program and its map with the DEM, + every line read through
          the feature source, + ground heights and scene coordinates), all
          in one round with the peer: what each step adds is the difference
          of two columns; the tubes (built, and freed at "Remove:" and exit)
          are openline less ground.

With --start, each round also runs both programs started and stopped with
no work (ours: the bench's `start`; the peer: `sqlite3 DB .quit` or
`ogrinfo --version`), and each side's time less its start is printed beside:
the libraries a process loads and binds before its first row are a fixed
cost, paid once by a running globehost.
"""
import argparse
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from wholeruns import growth, timed  # noqa: E402

FIXTURE = os.path.join(HERE, "..", "..", "plugins", "ductnet", "tests", "make_pipe_fixture.py")
LINES_JOIN = ("SELECT ZNWK_JSLine.*, a.X坐标, a.Y坐标, a.地面高程, b.X坐标, b.Y坐标, b.地面高程 FROM "
              "ZNWK_JSLine, ZNWK_JSPoint AS a, ZNWK_JSPoint AS b WHERE ZNWK_JSLine.起点物探号 = "
              "a.物探点号 AND ZNWK_JSLine.终点物探号 = b.物探点号")
DEFAULT_SIZES = {"paging": "100000,300000,1000000", "pagingread": "100000,300000,1000000", "net": "500,2000,5000", "netrecords": "500,2000,5000",
                 "netbare": "500,2000,5000",
                 "openline": "1000,2000,4000", "openphases": "1000,2000,4000"}
STEPS = ["setup", "parse", "ground"]


def prepare(path, build, n, work):
    """The two commands of one size: (ours, peer)."""
    # a mode that reads only what the peer reads runs on its whole mode's net
    folder = os.path.join(work, "%s%d" % ({"pagingread": "paging", "netrecords": "net"}.get(path, path), n))
    os.makedirs(folder, exist_ok=True)
    if path in ("paging", "pagingread"):
        bench = os.path.join(build, "bin", "pipe_paging_bench")
        db = os.path.join(folder, "pipes%d.sqlite" % n)
        if not os.path.exists(db):  # the bench makes it on its first run
            subprocess.run([bench, str(n), folder, "ours"], check=True, stdout=subprocess.DEVNULL)
        return [bench, str(n), folder, "ours" if path == "paging" else "read"], ["sqlite3", db, LINES_JOIN]
    exe = os.path.join(build, "bench", "bench_pipe_network")
    if path in ("net", "netrecords", "netbare"):
        import network_bench
        db = os.path.join(folder, "pipes.sqlite")
        script = os.path.join(folder, "peer.sql")
        if not os.path.exists(db):
            sql = network_bench.network_sql(n)
            if path == "netbare":
                sql += "\nUPDATE ZNWK_JSPoint SET 测点性质 = '' WHERE 测点性质 = '弯头';\n"
            subprocess.run(["sqlite3", db], input=sql, text=True, check=True)
            with open(script, "w") as f:
                f.write(network_bench.JOIN + "\n" + network_bench.range_queries())
        return [exe, "records" if path == "netrecords" else "tiles", folder], ["sqlite3", "-init", script, db, ".quit"]
    import openline_bench
    json = os.path.join(folder, "lines.geojson")
    dem = os.path.join(folder, "dem.tif")
    if not os.path.exists(json):
        openline_bench.write_lines(folder, n, 5)
    if not os.path.exists(dem):
        subprocess.run("'%s' '%s' dem > dem.asc && gdal_translate -q -a_srs EPSG:32649 -ot Float64 dem.asc dem.tif"
                       % (sys.executable, FIXTURE), shell=True, cwd=folder, check=True)
    return [exe, "openline", dem, json], ["ogrinfo", "-al", json]


def starts(path, build, peer_cmd):
    """Both programs started and stopped with no work: (ours, peer)."""
    if path.startswith("paging"):
        return [os.path.join(build, "bin", "pipe_paging_bench"), "start"], ["sqlite3", peer_cmd[1], ".quit"]
    ours = [os.path.join(build, "bench", "bench_pipe_network"), "start"]
    if path.startswith("open"):
        return ours, ["ogrinfo", "--version"]
    return ours, ["sqlite3", peer_cmd[-2], ".quit"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("path", choices=sorted(DEFAULT_SIZES))
    ap.add_argument("--sizes")
    ap.add_argument("--cpus", default="4-5")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--work", default="/tmp/ductnet_runs")
    ap.add_argument("--before")
    ap.add_argument("--start", action="store_true")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    sizes = [int(s) for s in (a.sizes or DEFAULT_SIZES[a.path]).split(",")]
    median = lambda runs: (statistics.median(t for t, _ in runs), statistics.median(m for _, m in runs))
    if a.path == "openphases":
        return phases(a, build, sizes, median)
    rows = []
    for n in sizes:
        ours_cmd, peer_cmd = prepare(a.path, build, n, a.work)
        before_cmd = prepare(a.path, os.path.abspath(a.before), n, a.work)[0] if a.before else None
        start_cmds = starts(a.path, build, peer_cmd) if a.start else None
        ours, peer, before, ours0, peer0 = [], [], [], [], []
        for _ in range(a.repeat):
            if before_cmd:
                before.append(timed(before_cmd, a.cpus))
            ours.append(timed(ours_cmd, a.cpus))
            peer.append(timed(peer_cmd, a.cpus))
            if start_cmds:
                ours0.append(timed(start_cmds[0], a.cpus))
                peer0.append(timed(start_cmds[1], a.cpus))
        o, p = median(ours), median(peer)
        b = median(before) if before else None
        rows.append((n, o, p, b))
        print("%s %8d: ours %.2f s %.0f MiB (runs %s) | peer %.3f s %.0f MiB (runs %s) | ratio %.1f"
              % (a.path, n, o[0], o[1], " ".join("%.2f" % t for t, _ in ours), p[0], p[1],
                 " ".join("%.3f" % t for t, _ in peer), o[0] / p[0])
              + (" | before %.2f s %.0f MiB, ratio %.1f" % (b[0], b[1], b[0] / p[0]) if b else ""), flush=True)
        if start_cmds:
            s0, t0 = median(ours0)[0], median(peer0)[0]
            print("%s %8d: starts ours %.3f s, peer %.3f s | less start: ours %.3f s, peer %.3f s, ratio %.2f"
                  % (a.path, n, s0, t0, o[0] - s0, p[0] - t0, (o[0] - s0) / max(p[0] - t0, 0.005)), flush=True)
    if len(rows) > 1:
        ns = [r[0] for r in rows]
        print("exponent: ours time %.2f, memory %.2f; peer time %.2f"
              % (growth(ns, [r[1][0] for r in rows]), growth(ns, [r[1][1] for r in rows]),
                 growth(ns, [r[2][0] for r in rows]))
              + ("; before time %.2f, memory %.2f" % (growth(ns, [r[3][0] for r in rows]),
                                                      growth(ns, [r[3][1] for r in rows])) if a.before else ""))


def phases(a, build, sizes, median):
    """openphases: each step's whole process and the peer, alternated."""
    rows = []
    for n in sizes:
        ours_cmd, peer_cmd = prepare("openline", build, n, a.work)
        cmds = [ours_cmd + [step] for step in STEPS] + [ours_cmd, peer_cmd]
        runs = [[] for _ in cmds]
        for _ in range(a.repeat):
            for cmd, got in zip(cmds, runs):
                got.append(timed(cmd, a.cpus))
        m = [median(r) for r in runs]
        rows.append((n, m))
        print("openphases %6d: %s | openline %.3f s %.0f MiB | peer %.3f s %.0f MiB"
              % (n, " | ".join("%s %.3f s %.0f MiB" % (step, t, mem) for step, (t, mem) in zip(STEPS, m)),
                 m[3][0], m[3][1], m[4][0], m[4][1]), flush=True)
        print("            steps: start+map %.3f, reading +%.3f, DEM and scene coordinates +%.3f, tubes +%.3f s"
              " (+%.0f MiB); peer %.3f s" % (m[0][0], m[1][0] - m[0][0], m[2][0] - m[1][0], m[3][0] - m[2][0],
                                             m[3][1] - m[2][1], m[4][0]), flush=True)
    if len(rows) > 1:
        ns = [r[0] for r in rows]
        print("exponent: " + ", ".join("%s %.2f" % (name, growth(ns, [r[1][i][0] for r in rows]))
                                        for i, name in enumerate(STEPS + ["openline", "peer"])))


if __name__ == "__main__":
    main()
