#!/bin/bash
# Installs what the suite needs, builds it and runs the whole test suite.
# On CI (CI=true), or with SUITE_SANITIZERS=1, it then builds the sanitizer
# tree build-fuzz/ (scripts/fuzz-build.sh), runs the readers' unit tests and
# the fuzz corpora there under ASan and UBSan, and fuzzes every target for
# SUITE_FUZZ_SECONDS seconds (default 10; fuzz/README.md gives the budget).
# Each phase's wall time goes to build/ci-phases.txt; scripts/ci-times.sh
# prints them with the slowest build steps and tests at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
builddir=${SUITE_BUILD_DIR:-build}
fuzzdir=${SUITE_FUZZ_BUILD_DIR:-build-fuzz}
mkdir -p "$builddir"
phases="$builddir/ci-phases.txt"
: > "$phases"

# phase NAME COMMAND...: runs the command and notes its wall time.
phase() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "$name $((SECONDS - start))" >> "$phases"
  return $rc
}
trap 'bash scripts/ci-times.sh "$builddir" "$fuzzdir" || true' EXIT

jobs=$(nproc)
phase setup bash scripts/setup.sh
phase build bash scripts/build.sh
phase tests ctest --test-dir "$builddir" --output-on-failure --parallel "$jobs" --timeout 900 "$@"

if [ "${CI:-}" = true ] || [ "${SUITE_SANITIZERS:-0}" = 1 ]; then
  phase sanitizer-build bash scripts/fuzz-build.sh
  phase sanitizer-tests ctest --test-dir "$fuzzdir" --output-on-failure --parallel "$jobs" --timeout 900
  phase fuzzing env FUZZ_JOBS="${FUZZ_JOBS:-$jobs}" bash scripts/fuzz.sh "${SUITE_FUZZ_SECONDS:-10}"
fi
