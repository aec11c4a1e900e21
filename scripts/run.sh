#!/bin/bash
# Installs what the suite needs, builds it and starts the station, Skylook.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
bash scripts/build.sh
builddir=${SUITE_BUILD_DIR:-build}
exec "$builddir/bin/Skylook" "$@"
