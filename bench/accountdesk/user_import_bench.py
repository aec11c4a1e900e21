#!/usr/bin/python3
"""Accountdesk's user import beside MariaDB's LOAD DATA on the same file,
whole process against whole process, at three sizes.

    /usr/bin/python3 bench/accountdesk/user_import_bench.py build [--users 2500,5000,10000] \
        [--cpus 2-3] [--repeat 3] [--iterations N] [--no-parts]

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
process. A second peer, "INSERTs", is the same client sending the same rows
as 500-row INSERT statements in one transaction (a SQL file made
beforehand, the stored texts hashed at one iteration): the server's INSERT
path without our process. Every process runs under /usr/bin/time -v (wall time, peak
resident memory) pinned with taskset; the table is emptied before each run
and the row counts are checked; runs alternate. Medians of --repeat runs and
the growth exponent between the smallest and the largest size are printed.

After every run of ours the stored rows are read back and digested (name,
username, company, creator and the hash's algorithm and count, in ID order),
and 25 of the hashes, spread over the rows, are checked with hashlib; the
digest is printed, so that two builds can be compared on the same files.

Then, unless --no-parts, where the time goes, each part measured apart
(medians of --repeat runs, with the server's slow query log on, which the
timed runs do not have): ours on an empty file (process start, Qt, driver,
connection); in our process the connection, reading the file, hashing every
password alone as the import does, and the import itself; the server's own
time for every statement of our import (INSERTs, savepoints, the commit)
and for LOAD DATA (the slow log's query_time); what is left of the import
when hashing and the server's time are taken out is ours: building, binding
and sending the statements and the round trips. The mariadb client on "SELECT 1" gives the
peer's own start.
"""
import base64
import hashlib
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
    ap.add_argument("--no-parts", action="store_true", help="skip the parts (builds without them)")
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

        def digest(n, passwords):
            """The rows' digest; a sample of hashes checked with hashlib."""
            rows = sql("SELECT name, username, company, creator, password FROM pc_users ORDER BY ID").split("\n")
            if len(rows) != n:
                raise SystemExit("%d rows read back of %d" % (len(rows), n))
            h = hashlib.sha256()
            for i, row in enumerate(rows):
                name, username, company, creator, stored = row.split("\t")
                alg, count, salt, hashed = stored.split("$")
                h.update(("%s\t%s\t%s\t%s\t%s$%s\n" % (name, username, company, creator, alg, count)).encode())
                if i % max(1, n // 25) == 0:
                    made = hashlib.pbkdf2_hmac("sha256", passwords[username].encode(),
                                               base64.b64decode(salt, validate=True), int(count))
                    if alg != "pbkdf2_sha256" or made != base64.b64decode(hashed, validate=True):
                        raise SystemExit("row %d: %s does not verify" % (i, stored))
            return h.hexdigest()[:16]

        def slow_log(on):
            for text in (["SET GLOBAL log_output = 'TABLE'", "SET GLOBAL long_query_time = 0",
                          "TRUNCATE mysql.slow_log", "SET GLOBAL slow_query_log = 1"] if on
                         else ["SET GLOBAL slow_query_log = 0"]):
                sql(text)

        def server_seconds():
            """The server's own time for every statement of the run (for ours
            the INSERTs, savepoints and the commit; for the peer LOAD DATA,
            which commits within itself)."""
            return float(sql("SELECT COALESCE(SUM(TIME_TO_SEC(query_time)), 0) FROM mysql.slow_log "
                             "WHERE sql_text NOT LIKE 'SET GLOBAL%'"))

        pin = ["taskset", "-c", a.cpus]
        results = {}
        digests = {}
        parts = {}
        # What a process costs before its first row: ours on an empty file.
        empty = os.path.join(work, "empty.txt")
        open(empty, "w").close()
        start = statistics.median(timed(pin + [exe, "127.0.0.1", str(port), "admin", DB, empty], env)[0]
                                  for _ in range(a.repeat))
        peer_start = statistics.median(timed(pin + client + ["-e", "SELECT 1"], cenv)[0] for _ in range(a.repeat))
        for n in sizes:
            data = os.path.join(work, "users%d.txt" % n)
            passwords = {}
            with open(data, "w", encoding="utf-8") as f:
                for i in range(n):
                    passwords["bench%05d" % i] = "Pw%08x" % ((i * 2654435761) & 0xFFFFFFFF)
                    f.write("用户%d,bench%05d,%s\n" % (i, i, passwords["bench%05d" % i]))
            # The same rows as the mariadb client would send them without
            # LOAD DATA: 500-row INSERTs in one transaction, the stored texts
            # made beforehand (one iteration, as the insert path).
            inserts = os.path.join(work, "users%d.sql" % n)
            with open(inserts, "w", encoding="utf-8") as f:
                f.write("BEGIN;\n")
                names = sorted(passwords)
                for b in range(0, n, 500):
                    values = []
                    for i in range(b, min(n, b + 500)):
                        salt = secrets.token_bytes(16)
                        made = hashlib.pbkdf2_hmac("sha256", passwords[names[i]].encode(), salt, 1)
                        values.append("('用户%d', '%s', 'pbkdf2_sha256$1$%s$%s', '总部', 'admin', NOW())"
                                      % (i, names[i], base64.b64encode(salt).decode(), base64.b64encode(made).decode()))
                    f.write("INSERT INTO pc_users (name, username, password, company, creator, createTime) VALUES %s;\n"
                            % ", ".join(values))
                f.write("COMMIT;\n")
            load = ("LOAD DATA LOCAL INFILE '%s' INTO TABLE pc_users CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' "
                    "(name, username, password) SET company = '总部', creator = 'admin', createTime = NOW()" % data)
            ours = pin + [exe, "127.0.0.1", str(port), "admin", DB, data]
            if a.iterations:
                ours.append(str(a.iterations))
            runs = {"import": [], "insert path": [], "LOAD DATA": [], "INSERTs": []}
            for _ in range(a.repeat):
                for name, cmd, e in (("import", ours, env), ("insert path", ours[:len(pin) + 6] + ["1"], env),
                                     ("LOAD DATA", pin + client + ["-e", load], cenv),
                                     ("INSERTs", pin + client + ["-e", "source " + inserts], cenv)):
                    sql("TRUNCATE pc_users")
                    runs[name].append(timed(cmd, e))
                    rows = int(sql("SELECT COUNT(*) FROM pc_users"))
                    if rows != n:
                        raise SystemExit("%s left %d rows of %d" % (name, rows, n))
                    if name in ("import", "insert path"):
                        digests.setdefault((n, name), set()).add(digest(n, passwords))
            results[n] = runs
            if a.no_parts:
                continue
            got = {"import": [], "insert path": [], "LOAD DATA": [], "INSERTs": []}
            for _ in range(a.repeat):
                for name, cmd, e in (("import", ours + ([] if a.iterations else ["0"]) + ["parts"], env),
                                     ("insert path", ours[:len(pin) + 6] + ["1", "parts"], env),
                                     ("LOAD DATA", pin + client + ["-e", load], cenv),
                                     ("INSERTs", pin + client + ["-e", "source " + inserts], cenv)):
                    sql("TRUNCATE pc_users")
                    slow_log(True)
                    r = subprocess.run(cmd, env=e, capture_output=True, text=True, check=True)
                    slow_log(False)
                    if name in ("LOAD DATA", "INSERTs"):
                        got[name].append({"server": server_seconds()})
                    else:
                        words = r.stdout.split("\n")[1].split()
                        p = {words[i]: float(words[i + 1]) for i in range(0, len(words), 2)}
                        p["server"] = server_seconds()
                        got[name].append(p)
            parts[n] = {name: {k: statistics.median(p[k] for p in got[name]) for k in got[name][0]} for name in got}
        print("cores %s (taskset), %d runs each, alternating; wall s, peak MiB (medians)" % (a.cpus, a.repeat))
        print("ours on an empty file (start, connect, end): %.3f s" % start)
        for n in sizes:
            runs = results[n]
            peer = statistics.median(t for t, _ in runs["LOAD DATA"])
            sent = statistics.median(t for t, _ in runs["INSERTs"])
            for name in ("import", "insert path", "LOAD DATA", "INSERTs"):
                times = [t for t, _ in runs[name]]
                med = statistics.median(times)
                print("%6d users  %-12s %s  median %.3f s  %.1f MiB  ratio %.2f (to INSERTs %.2f)"
                      % (n, name, ", ".join("%.3f" % t for t in times), med,
                         statistics.median(m for _, m in runs[name]), med / peer, med / sent))
        for (n, name), seen in sorted(digests.items()):
            print("%6d users  %-12s rows digest %s%s" % (n, name, " ".join(sorted(seen)),
                                                          "" if len(seen) == 1 else "  (DIFFERENT between runs)"))
        if parts:
            print("parts, seconds (medians; slow log on): ours start %.3f (whole process on an empty file), "
                  "the mariadb client on SELECT 1 %.3f" % (start, peer_start))
            print("%6s  %-12s %8s %8s %8s %8s %10s %8s" % ("users", "", "connect", "read", "hash", "server",
                                                          "statements", "import"))
        for n in sorted(parts):
            for name in ("import", "insert path"):
                # The import's statements are the insert path's; next to its
                # hashing they are lost in the noise.
                p = parts[n][name]
                rest = "%10.3f" % (p["import"] - p["hash"] - p["server"]) if name == "insert path" else "%10s" % "-"
                print("%6d  %-12s %8.3f %8.3f %8.3f %8.3f %s %8.3f"
                      % (n, name, p["connect"], p["read"], p["hash"], p["server"], rest, p["import"]))
            for name in ("LOAD DATA", "INSERTs"):
                print("%6d  %-12s %8s %8s %8s %8.3f" % (n, name, "", "", "", parts[n][name]["server"]))
        lo, hi = sizes[0], sizes[-1]
        for name in ("import", "insert path", "LOAD DATA", "INSERTs"):
            t0 = statistics.median(t for t, _ in results[lo][name])
            t1 = statistics.median(t for t, _ in results[hi][name])
            print("exponent %-12s %.2f" % (name, math.log(t1 / t0) / math.log(hi / lo)))
    finally:
        subprocess.run(["bash", LOCALDB, "stop", server], env=env, stdout=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
