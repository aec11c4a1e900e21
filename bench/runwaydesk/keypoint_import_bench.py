#!/usr/bin/python3
"""Runwaydesk's key point import beside MariaDB's LOAD DATA on the same file.

    /usr/bin/python3 bench/runwaydesk/keypoint_import_bench.py build [--points 100000] \
        [--cpus 2] [--repeat 3]

A MariaDB server of its own is started with scripts/localdb.sh (a temporary
folder, a free loopback port) and given the plug-ins' tables. The file has
--points lines "x,y,z" (projected metres). Ours is
build/bench/bench_keypoint_import: the runway form's import without its
window (runwaydesk::parseKeyPointLine, the points on top of a manual-submit
QSqlTableModel in one insertion, runwaydesk::commitInTransaction), timed in
its process as read + commit; it also says how many statements the commit
prepared. The peer is the `mariadb` client running
LOAD DATA LOCAL INFILE of the same file into the same table with the same
airport and number, whole process. The table is emptied before each run;
both sides' row counts are checked. Medians of --repeat alternating runs,
pinned to --cpus (the server is not pinned).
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--points", type=int, default=100000)
    ap.add_argument("--cpus", default="2")
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    exe = os.path.join(os.path.abspath(a.build), "bench", "bench_keypoint_import")
    work = tempfile.mkdtemp(prefix="keypoints-")
    server = os.path.join(work, "server")
    port = free_port()
    env = dict(os.environ, PATROL_DB_ADMIN="admin", PATROL_DB_ADMIN_PASSWORD=secrets.token_hex(12))
    subprocess.run(["bash", LOCALDB, "start", server, str(port)], env=env, check=True, stdout=subprocess.DEVNULL)
    try:
        subprocess.run(["bash", LOCALDB, "schema", server, DB], env=env, check=True, stdout=subprocess.DEVNULL)
        rng = np.random.default_rng(3)
        pts = np.column_stack([rng.uniform(500000, 510000, a.points), rng.uniform(3300000, 3310000, a.points),
                               rng.uniform(20, 80, a.points)])
        data = os.path.join(work, "keypoints.txt")
        np.savetxt(data, pts, fmt="%.4f", delimiter=",")
        client = ["mariadb", "--no-defaults", "-h", "127.0.0.1", "-P", str(port), "-u", "admin",
                  "--default-character-set=utf8mb4", "--local-infile=1", DB]
        cenv = dict(env, MYSQL_PWD=env["PATROL_DB_ADMIN_PASSWORD"])

        def sql(text):
            return subprocess.run(client + ["-N", "-e", text], env=cenv, check=True, capture_output=True,
                                  text=True).stdout.strip()

        load = ("LOAD DATA LOCAL INFILE '%s' INTO TABLE airstrip_keypoints FIELDS TERMINATED BY ',' "
                "(X, Y, Z) SET AIRPORT_NAME = '%s', AIRSTRIP_NUMBER = '%s'" % (data, AIRPORT, NUMBER))
        ours_read, ours_commit, peer, prepared = [], [], [], []
        for _ in range(a.repeat):
            sql("TRUNCATE airstrip_keypoints")
            out = subprocess.run(["taskset", "-c", a.cpus, exe, "127.0.0.1", str(port), "admin", DB, data, AIRPORT,
                                  NUMBER], env=env, check=True, capture_output=True, text=True).stdout.split()
            ours_read.append(float(out[1]))
            ours_commit.append(float(out[2]))
            prepared.append(int(out[3]))
            ours_rows = int(sql("SELECT COUNT(*) FROM airstrip_keypoints"))
            sql("TRUNCATE airstrip_keypoints")
            t0 = time.perf_counter()
            subprocess.run(["taskset", "-c", a.cpus] + client + ["-e", load], env=cenv, check=True)
            peer.append(time.perf_counter() - t0)
            peer_rows = int(sql("SELECT COUNT(*) FROM airstrip_keypoints"))
        r, c, p = median(ours_read), median(ours_commit), median(peer)
        print("%d key points; CPUs %s; medians of %d" % (a.points, a.cpus, a.repeat))
        print("ours (parse + model rows, commit): %d rows, %.3f s + %.3f s = %.3f s, %.0f points/s"
              % (ours_rows, r, c, r + c, a.points / (r + c)))
        print("statements prepared by the commit: %s" % ", ".join(map(str, prepared)))
        print("LOAD DATA LOCAL INFILE (mariadb client, whole process): %d rows, %.3f s, %.0f points/s"
              % (peer_rows, p, a.points / p))
        print("ratio ours / LOAD DATA (time): %.1f" % ((r + c) / p))
    finally:
        subprocess.run(["bash", LOCALDB, "stop", server], env=env, stdout=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
