#!/bin/bash
# Installs what the suite needs, builds it and starts the station, Skylook.
# On the first start it makes the station database with a first
# administrator "admin", asking for that administrator's password.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
bash scripts/build.sh
builddir=${SUITE_BUILD_DIR:-build}
base=${SKYLOOK_HOME:-$top/$builddir/bin}
if [ ! -f "$base/VXQData.db" ]; then
  echo "No station database in $base yet: making one with the administrator 'admin'."
  if [ -z "${SKYLOOK_ADMIN_PASSWORD+x}" ]; then
    read -r -s -p "Password for admin: " SKYLOOK_ADMIN_PASSWORD
    echo
    export SKYLOOK_ADMIN_PASSWORD
  fi
  bash scripts/make-station-db.sh "$base" admin
fi
exec "$builddir/bin/Skylook" "$@"
