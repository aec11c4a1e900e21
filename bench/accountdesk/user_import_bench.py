#!/usr/bin/python3
"""Accountdesk's user import beside MariaDB's LOAD DATA on the same file,
whole process against whole process, at three sizes.

    /usr/bin/python3 bench/accountdesk/user_import_bench.py build [--users 2500,5000,10000] \
        [--cpus 2-3] [--repeat 3] [--iterations N]

A MariaDB server of its own is started with scripts/localdb.sh (a temporary
folder, a free loopback port) and given the plug-ins' tables. Each file has
the given number of lines "name,username,password" (UTF-8, Chinese names).
Ours is build/bench/accountdesk_import_bench: readTextUsers, then
importUsers as the window runs it (one transaction, multi-row INSERTs, the
PBKDF2-SHA256 hashes at the import's cost made ahead on the cores of
--cpus). It runs twice per round: at the import's default cost (or
--iterations) and at one iteration (the insert path alone, the same work as
the peer's but for a salt and one hash per row). The peer is the `mariadb`
client running LOAD DATA LOCAL INFILE of the same file into pc_users
(company, creator and time set alike; the password stored as given), whole
process. Every process runs under /usr/bin/time -v (wall time, peak
resident memory) pinned with taskset; the table is emptied before each run
and the row counts are checked; runs alternate. Medians of --repeat runs and
the growth exponent between the smallest and the largest size are printed.
"""
import argparse
import math
import os
import re
import secrets
import shutil
import socket
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LOCALDB = os.path.join(HERE, "..", "..", "scripts", "localdb.sh")
DB = "bench_users"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def timed(cmd, env):
    """Wall seconds and peak resident MiB of a whole process (GNU time)."""
    t0 = time.perf_counter()  # GNU time's own wall clock has 10 ms steps
    r = subprocess.run(["/usr/bin/time", "-v"] + cmd, env=env, capture_output=True, text=True)
    seconds = time.perf_counter() - t0
    if r.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(cmd), r.stderr[-2000:]))
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1)) / 1024.0
    return seconds, rss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--users", default="2500,5000,10000")
    ap.add_argument("--cpus", default="2-3")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--iterations", type=int, default=0, help="0: the import's default")
    a = ap.parse_args()
    exe = os.path.join(os.path.abspath(a.build), "bench", "accountdesk_import_bench")
    sizes = [int(n) for n in a.users.split(",")]
    work = tempfile.mkdtemp(prefix="userimport-")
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

        pin = ["taskset", "-c", a.cpus]
        results = {}
        # What a process costs before its first row: ours on an empty file.
        empty = os.path.join(work, "empty.txt")
        open(empty, "w").close()
        start = statistics.median(timed(pin + [exe, "127.0.0.1", str(port), "admin", DB, empty], env)[0]
                                  for _ in range(a.repeat))
        for n in sizes:
            data = os.path.join(work, "users%d.txt" % n)
            with open(data, "w", encoding="utf-8") as f:
                for i in range(n):
                    f.write("用户%d,bench%05d,Pw%08x\n" % (i, i, (i * 2654435761) & 0xFFFFFFFF))
            load = ("LOAD DATA LOCAL INFILE '%s' INTO TABLE pc_users CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' "
                    "(name, username, password) SET company = '总部', creator = 'admin', createTime = NOW()" % data)
            ours = pin + [exe, "127.0.0.1", str(port), "admin", DB, data]
            if a.iterations:
                ours.append(str(a.iterations))
            runs = {"import": [], "insert path": [], "LOAD DATA": []}
            for _ in range(a.repeat):
                for name, cmd, e in (("import", ours, env), ("insert path", ours[:len(pin) + 6] + ["1"], env),
                                     ("LOAD DATA", pin + client + ["-e", load], cenv)):
                    sql("TRUNCATE pc_users")
                    runs[name].append(timed(cmd, e))
                    rows = int(sql("SELECT COUNT(*) FROM pc_users"))
                    if rows != n:
                        raise SystemExit("%s left %d rows of %d" % (name, rows, n))
            results[n] = runs
        print("cores %s (taskset), %d runs each, alternating; wall s, peak MiB (medians)" % (a.cpus, a.repeat))
        print("ours on an empty file (start, connect, end): %.3f s" % start)
        for n in sizes:
            runs = results[n]
            peer = statistics.median(t for t, _ in runs["LOAD DATA"])
            for name in ("import", "insert path", "LOAD DATA"):
                times = [t for t, _ in runs[name]]
                med = statistics.median(times)
                print("%6d users  %-12s %s  median %.3f s  %.1f MiB  ratio %.2f"
                      % (n, name, ", ".join("%.3f" % t for t in times), med,
                         statistics.median(m for _, m in runs[name]), med / peer))
        lo, hi = sizes[0], sizes[-1]
        for name in ("import", "insert path", "LOAD DATA"):
            t0 = statistics.median(t for t, _ in results[lo][name])
            t1 = statistics.median(t for t, _ in results[hi][name])
            print("exponent %-12s %.2f" % (name, math.log(t1 / t0) / math.log(hi / lo)))
    finally:
        subprocess.run(["bash", LOCALDB, "stop", server], env=env, stdout=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
