#!/bin/bash
# Installs what the suite needs, builds it and runs the whole test suite.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
bash scripts/setup.sh
bash scripts/build.sh
builddir=${SUITE_BUILD_DIR:-build}
ctest --test-dir "$builddir" --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
