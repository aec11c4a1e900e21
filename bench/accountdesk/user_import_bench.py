#!/usr/bin/python3
"""Accountdesk's user import beside MariaDB's LOAD DATA on the same file.

    /usr/bin/python3 bench/accountdesk/user_import_bench.py build [--users 10000] [--sample 96] \
        [--cpus 2-7] [--repeat 3]

A MariaDB server of its own is started with scripts/localdb.sh (a temporary
folder, a free loopback port) and given the plug-ins' tables. The file has
--users lines "name,username,password" (UTF-8, Chinese names). Ours is
build/bench/accountdesk_import_bench: readTextUsers, then the first --sample
rows through importUsers as the window runs it (PBKDF2-SHA256, 600,000
rounds, per user, made ahead on the processors of --cpus), their hashes also
timed one after the other on one thread (an import hashing as it inserts),
and the other rows through insertUser's statement with a hash made
beforehand (the import less the hashing). Every row is committed on its own,
as the import does. The peer is the `mariadb` client running LOAD DATA
LOCAL INFILE of the same file into pc_users (company, creator and time set
alike; the password stored as given), whole process. The table is emptied
before each run; both sides' row counts are checked. Runs alternate ours,
peer, pinned to --cpus (the server is not pinned).
"""
import argparse
import os
import secrets
import shutil
import socket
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--users", type=int, default=10000)
    ap.add_argument("--sample", type=int, default=96)
    ap.add_argument("--cpus", default="2-7")
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    exe = os.path.join(os.path.abspath(a.build), "bench", "accountdesk_import_bench")
    work = tempfile.mkdtemp(prefix="userimport-")
    server = os.path.join(work, "server")
    port = free_port()
    env = dict(os.environ, PATROL_DB_ADMIN="admin", PATROL_DB_ADMIN_PASSWORD=secrets.token_hex(12))
    subprocess.run(["bash", LOCALDB, "start", server, str(port)], env=env, check=True, stdout=subprocess.DEVNULL)
    try:
        subprocess.run(["bash", LOCALDB, "schema", server, DB], env=env, check=True, stdout=subprocess.DEVNULL)
        data = os.path.join(work, "users.txt")
        with open(data, "w", encoding="utf-8") as f:
            for i in range(a.users):
                f.write("用户%d,bench%05d,Pw%08x\n" % (i, i, (i * 2654435761) & 0xFFFFFFFF))
        client = ["mariadb", "--no-defaults", "-h", "127.0.0.1", "-P", str(port), "-u", "admin",
                  "--default-character-set=utf8mb4", "--local-infile=1", DB]
        cenv = dict(env, MYSQL_PWD=env["PATROL_DB_ADMIN_PASSWORD"])

        def sql(text):
            return subprocess.run(client + ["-N", "-e", text], env=cenv, check=True, capture_output=True,
                                  text=True).stdout.strip()

        load = ("LOAD DATA LOCAL INFILE '%s' INTO TABLE pc_users CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' "
                "(name, username, password) SET company = '总部', creator = 'admin', createTime = NOW()" % data)
        runs = []
        for _ in range(a.repeat):
            sql("TRUNCATE pc_users")
            out = subprocess.run(["taskset", "-c", a.cpus, exe, "127.0.0.1", str(port), "admin", DB, data,
                                  str(a.sample)], env=env, check=True, capture_output=True, text=True).stdout.split()
            rows, read_s, sample, hash_s, sample_s, rest, rest_s = out
            ours_rows = int(sql("SELECT COUNT(*) FROM pc_users"))
            sql("TRUNCATE pc_users")
            t0 = time.perf_counter()
            subprocess.run(["taskset", "-c", a.cpus] + client + ["-e", load], env=cenv, check=True)
            peer = time.perf_counter() - t0
            peer_rows = int(sql("SELECT COUNT(*) FROM pc_users"))
            n, s, r = int(rows), int(sample), int(rest)
            hash_per = float(hash_s) / s             # one hash on one thread
            row_import = float(sample_s) / s         # importUsers per row: hashes ahead + INSERT
            row_bare = float(rest_s) / r             # the same INSERT, hash made before
            nohash = float(read_s) + n * row_bare    # the import less the hashing
            serial = nohash + n * hash_per           # hashing as it inserts, one thread
            whole = float(read_s) + n * row_import   # the import as it runs (from the sample)
            runs.append((float(read_s), hash_per, row_import, row_bare, nohash, serial, whole, peer, ours_rows,
                         peer_rows))
        print("%d users; CPUs %s; %d runs alternating ours, peer; sample %d" % (a.users, a.cpus, a.repeat,
                                                                                a.sample))
        for k, (read_s, hash_per, row_import, row_bare, nohash, serial, whole, peer, orows, prows) in enumerate(runs):
            print("run %d: read %.3f s; hash %.1f ms/user (one thread); importUsers %.1f ms/row; INSERT alone "
                  "%.2f ms/row; import less hashing %.2f s; import (est.) %.0f s, hashing on one thread %.0f s; "
                  "LOAD DATA %.3f s; rows %d / %d"
                  % (k + 1, read_s, 1e3 * hash_per, 1e3 * row_import, 1e3 * row_bare, nohash, whole, serial, peer,
                     orows, prows))
            print("       ratio less hashing / LOAD DATA %.0f; import %.0f; one-thread hashing %.0f"
                  % (nohash / peer, whole / peer, serial / peer))
    finally:
        subprocess.run(["bash", LOCALDB, "stop", server], env=env, stdout=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
