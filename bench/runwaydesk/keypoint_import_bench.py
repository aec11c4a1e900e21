#!/usr/bin/python3
"""Runwaydesk's key point import beside MariaDB's LOAD DATA on the same file.

    /usr/bin/python3 bench/runwaydesk/keypoint_import_bench.py build \
        [--points 2000,20000,100000] [--cpus 2] [--repeat 3]

A MariaDB server of its own is started with scripts/localdb.sh (a temporary
folder, a free loopback port) and given the plug-ins' tables. For each size
the file has that many lines "x,y,z" (projected metres). Ours is
build/bench/bench_keypoint_import: the runway form's import without its
window (runwaydesk::parseKeyPointLine, the points on top of the form's
manual-submit model in one insertion, runwaydesk::commitInTransaction); it
prints its own read and commit times and how many statements the commit
prepared. The peer is the `mariadb` client running LOAD DATA LOCAL INFILE of
the same file into the same table with the same airport and number. Both are
timed the same way, as whole processes under /usr/bin/time (wall seconds and
peak resident memory), pinned to --cpus with taskset (the server is not
pinned), run in turn, medians of --repeat pairs. The table is emptied before
each run; both sides' row counts are checked. The growth exponent is the
slope of log time over log size from the smallest to the largest size.
"""
import argparse
import os
import secrets
import shutil
import socket
import subprocess
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
LOCALDB = os.path.join(HERE, "..", "..", "scripts", "localdb.sh")
DB, AIRPORT, NUMBER = "bench_keypoints", "基准机场", "01"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def median(v):
    return sorted(v)[len(v) // 2]


def timed(cmd, env):
    """Runs cmd under /usr/bin/time: (wall seconds, peak KiB, stdout)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
        out = subprocess.run(["/usr/bin/time", "-o", t.name, "-f", "%e %M"] + cmd, env=env, check=True,
                             capture_output=True, text=True).stdout
        wall, peak = t.read().split()[-2:]
    return float(wall), int(peak), out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--points", default="2000,20000,100000")
    ap.add_argument("--cpus", default="2")
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    sizes = [int(n) for n in a.points.split(",")]
    exe = os.path.join(os.path.abspath(a.build), "bench", "bench_keypoint_import")
    work = tempfile.mkdtemp(prefix="keypoints-")
    server = os.path.join(work, "server")
    port = free_port()
    env = dict(os.environ, PATROL_DB_ADMIN="admin", PATROL_DB_ADMIN_PASSWORD=secrets.token_hex(12))
    subprocess.run(["bash", LOCALDB, "start", server, str(port)], env=env, check=True, stdout=subprocess.DEVNULL)
    try:
        subprocess.run(["bash", LOCALDB, "schema", server, DB], env=env, check=True, stdout=subprocess.DEVNULL)
        client = ["mariadb", "--no-defaults", "-h", "127.0.0.1", "-P", str(port), "-u", "admin",
                  "--default-character-set=utf8mb4", "--local-infile=1", DB]
        cenv = dict(env, MYSQL_PWD=env["PATROL_DB_ADMIN_PASSWORD"])

        def sql(text):
            return subprocess.run(client + ["-N", "-e", text], env=cenv, check=True, capture_output=True,
                                  text=True).stdout.strip()

        rows = []
        print("CPUs %s; load %.1f; medians of %d alternated pairs" % (a.cpus, os.getloadavg()[0], a.repeat))
        print("| points | ours: wall, peak (read + commit in-process) | LOAD DATA: wall, peak | ratio (time) |"
              " statements |")
        print("|---|---|---|---|---|")
        for n in sizes:
            rng = np.random.default_rng(3)
            pts = np.column_stack([rng.uniform(500000, 510000, n), rng.uniform(3300000, 3310000, n),
                                   rng.uniform(20, 80, n)])
            data = os.path.join(work, "keypoints-%d.txt" % n)
            np.savetxt(data, pts, fmt="%.4f", delimiter=",")
            load = ("LOAD DATA LOCAL INFILE '%s' INTO TABLE airstrip_keypoints FIELDS TERMINATED BY ',' "
                    "(X, Y, Z) SET AIRPORT_NAME = '%s', AIRSTRIP_NUMBER = '%s'" % (data, AIRPORT, NUMBER))
            ours, ours_peak, inner, peer, peer_peak, prepared = [], [], [], [], [], []
            for _ in range(a.repeat):
                sql("TRUNCATE airstrip_keypoints")
                wall, peak, out = timed(["taskset", "-c", a.cpus, exe, "127.0.0.1", str(port), "admin", DB, data,
                                         AIRPORT, NUMBER], env)
                f = out.split()
                ours.append(wall)
                ours_peak.append(peak)
                inner.append((float(f[1]), float(f[2])))
                prepared.append(int(f[3]))
                ours_rows = int(sql("SELECT COUNT(*) FROM airstrip_keypoints"))
                sql("TRUNCATE airstrip_keypoints")
                wall, peak, _ = timed(["taskset", "-c", a.cpus] + client + ["-e", load], cenv)
                peer.append(wall)
                peer_peak.append(peak)
                peer_rows = int(sql("SELECT COUNT(*) FROM airstrip_keypoints"))
                if ours_rows != n or peer_rows != n:
                    raise SystemExit("row counts %d / %d for %d points" % (ours_rows, peer_rows, n))
            o, p = median(ours), median(peer)
            r, c = median([x[0] for x in inner]), median([x[1] for x in inner])
            rows.append((n, o, p))
            print("| %d | %.3f s, %.0f MiB (%.3f s + %.3f s) | %.3f s, %.0f MiB | %.1f | %s |"
                  % (n, o, median(ours_peak) / 1024, r, c, p, median(peer_peak) / 1024, o / p,
                     ", ".join(map(str, prepared))))
        if len(rows) > 1:
            (n0, o0, p0), (n1, o1, p1) = rows[0], rows[-1]
            grow = lambda t0, t1: np.log(t1 / t0) / np.log(n1 / n0)
            print("growth exponent (time, %d to %d points): ours %.2f, LOAD DATA %.2f"
                  % (n0, n1, grow(o0, o1), grow(p0, p1)))
    finally:
        subprocess.run(["bash", LOCALDB, "stop", server], env=env, stdout=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
