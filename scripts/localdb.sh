#!/bin/bash
# A MariaDB server of its own on one machine, for the inspection core and its
# tests: its own data folder, loopback port and socket; no system service is
# touched.
#
#   scripts/localdb.sh start DIR [PORT]   first start makes DIR and an
#                                         administrator account; default port 3307
#   scripts/localdb.sh stop DIR
#   scripts/localdb.sh status DIR
#   scripts/localdb.sh schema DIR [DB]    the plug-ins' tables (scripts/schema)
#                                         in DB (default jcjk_database, made
#                                         when missing); nothing is dropped
#   scripts/localdb.sh demo DIR [DB]      the same and a small demo to try the
#                                         tools, for user DEMO_USER (default:
#                                         you, as globehost names its user)
#
# The administrator is PATROL_DB_ADMIN (default "admin") at 127.0.0.1 with
# the password in PATROL_DB_ADMIN_PASSWORD (read from standard input on a
# first start when unset). Databases and connections use utf8mb4.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
port=${3:-3307}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data="$dir/data"
me=$(id -un)

# A Unix socket path must stay short: a long folder gets one under /tmp.
socket_of() {
  if [ -f "$dir/socket.path" ]; then
    cat "$dir/socket.path"
    return
  fi
  local s="$dir/mysqld.sock"
  if [ ${#s} -gt 100 ]; then
    s="$(mktemp -d /tmp/patroldb.XXXXXX)/mysqld.sock"
  fi
  echo "$s" > "$dir/socket.path"
  echo "$s"
}

sql_quote() {  # a value for a single-quoted SQL literal
  local v=${1//\\/\\\\}
  printf "%s" "${v//\'/\\\'}"
}

running() {
  [ -f "$dir/mysqld.pid" ] && kill -0 "$(cat "$dir/mysqld.pid")" 2>/dev/null
}

case "$cmd" in
start)
  if running; then
    echo "localdb: already running (pid $(cat "$dir/mysqld.pid"))"
    exit 0
  fi
  sock=$(socket_of)
  first=0
  if [ ! -d "$data/mysql" ]; then
    first=1
    mariadb-install-db --no-defaults --user="$me" --datadir="$data" \
      --auth-root-authentication-method=socket --auth-root-socket-user="$me" \
      --skip-test-db > "$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
  fi
  mariadbd --no-defaults --user="$me" --datadir="$data" --socket="$sock" --port="$port" \
    --bind-address=127.0.0.1 --skip-name-resolve --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_general_ci --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=16M > /dev/null 2>&1 &
  for _ in $(seq 1 300); do
    if mariadb-admin --no-defaults --socket="$sock" -u root ping > /dev/null 2>&1; then
      break
    fi
    if ! kill -0 $! 2>/dev/null; then
      echo "localdb: the server did not start:" >&2
      tail -n 20 "$dir/error.log" >&2 || true
      exit 1
    fi
    sleep 0.1
  done
  if ! mariadb-admin --no-defaults --socket="$sock" -u root ping > /dev/null 2>&1; then
    echo "localdb: the server did not answer in time" >&2
    exit 1
  fi
  if [ "$first" = 1 ]; then
    admin=${PATROL_DB_ADMIN:-admin}
    pw=${PATROL_DB_ADMIN_PASSWORD:-}
    if [ -z "$pw" ]; then
      read -r -s -p "password for the administrator $admin: " pw
      echo
    fi
    # Given on standard input, never on a command line.
    mariadb --no-defaults --socket="$sock" -u root <<SQL
CREATE USER '$(sql_quote "$admin")'@'127.0.0.1' IDENTIFIED BY '$(sql_quote "$pw")';
GRANT ALL PRIVILEGES ON *.* TO '$(sql_quote "$admin")'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  fi
  echo "localdb: running on 127.0.0.1:$port, socket $sock"
  ;;
stop)
  if ! running; then
    echo "localdb: not running"
    exit 0
  fi
  sock=$(socket_of)
  pid=$(cat "$dir/mysqld.pid")
  mariadb-admin --no-defaults --socket="$sock" -u root shutdown || kill "$pid"
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "localdb: stopped"
  ;;
status)
  if running; then
    echo "localdb: running (pid $(cat "$dir/mysqld.pid")), socket $(socket_of)"
  else
    echo "localdb: not running"
    exit 1
  fi
  ;;
schema|demo)
  if ! running; then
    echo "localdb: not running (scripts/localdb.sh start $dir first)" >&2
    exit 1
  fi
  sock=$(socket_of)
  db=${3:-jcjk_database}
  schema="$(cd "$(dirname "$0")" && pwd)/schema"
  run_sql() {  # as the server's root, through the socket
    mariadb --no-defaults --socket="$sock" -u root --default-character-set=utf8mb4 "$@"
  }
  run_sql -e "CREATE DATABASE IF NOT EXISTS \`${db//\`/\`\`}\`"
  for f in "$schema"/*.sql; do
    run_sql "$db" < "$f" || { echo "localdb: $(basename "$f") failed" >&2; exit 1; }
  done
  echo "localdb: schema applied to $db ($(ls "$schema"/*.sql | wc -l) scripts)"
  if [ "$cmd" = demo ]; then
    user=${DEMO_USER:-$me}
    { echo "SET @demo_user = '$(sql_quote "$user")';"; cat "$schema/demo/seed.sql"; } | run_sql "$db"
    echo "localdb: demo rows in $db for user $user"
  fi
  ;;
*)
  echo "localdb: unknown command $cmd" >&2
  exit 2
  ;;
esac
