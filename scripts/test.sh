#!/bin/bash
# Installs what the suite needs, builds it and runs the whole test suite.
# On CI (CI=true), or with SUITE_SANITIZERS=1, it then builds the sanitizer
# tree build-fuzz/ (scripts/fuzz-build.sh), runs the readers' unit tests and
# the fuzz corpora there under ASan and UBSan, and fuzzes every target for
# SUITE_FUZZ_SECONDS seconds (default 10; fuzz/README.md gives the budget).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
bash scripts/setup.sh
bash scripts/build.sh
builddir=${SUITE_BUILD_DIR:-build}
ctest --test-dir "$builddir" --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"

if [ "${CI:-}" = true ] || [ "${SUITE_SANITIZERS:-0}" = 1 ]; then
  bash scripts/fuzz-build.sh
  ctest --test-dir "${SUITE_FUZZ_BUILD_DIR:-build-fuzz}" --output-on-failure --parallel "$(nproc)" \
    --timeout 900
  bash scripts/fuzz.sh "${SUITE_FUZZ_SECONDS:-10}"
fi
