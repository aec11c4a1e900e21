#!/bin/bash
# Installs what the suite needs, builds it and runs the whole test suite.
# On CI (CI=true), or with SUITE_SANITIZERS=1, it then builds the sanitizer
# tree build-fuzz/ (scripts/fuzz-build.sh), runs the readers' unit tests and
# the fuzz corpora there under ASan and UBSan, and fuzzes every target for
# SUITE_FUZZ_SECONDS seconds (default 5; fuzz/README.md gives the budget).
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
rm -f "$phases.parallel"

# phase NAME COMMAND...: runs the command and notes its wall time.
phase() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "$name $((SECONDS - start))" >> "$phases"
  return $rc
}
sanpid=
trap '[ -n "$sanpid" ] && kill -- -"$sanpid" 2>/dev/null; bash scripts/ci-times.sh "$builddir" "$fuzzdir" || true' EXIT

jobs=$(nproc)
phase setup bash scripts/setup.sh
phase build bash scripts/build.sh
sanitizers=0
if [ "${CI:-}" = true ] || [ "${SUITE_SANITIZERS:-0}" = 1 ]; then
  sanitizers=1
fi

# The sanitizer tree builds while the tests run, at the lowest priority: the
# end-to-end tests spend much of their time waiting for windows, frames and
# peers, and the build takes only the processor time they leave. Its output
# goes to a log, shown when it fails.
if [ "$sanitizers" = 1 ]; then
  sanlog="$builddir/sanitizer-build.log"
  : > "$phases.parallel"
  # its own process group, so that an early exit stops all of it
  setsid bash -c 'start=$SECONDS rc=0
    nice -n 19 bash scripts/fuzz-build.sh > "$1" 2>&1 || rc=$?
    echo "sanitizer-build $((SECONDS - start))" >> "$2"
    exit $rc' _ "$sanlog" "$phases.parallel" &
  sanpid=$!
fi

# On a small machine two tests a processor: most of the end-to-end tests'
# time is spent waiting for windows, flights and peers (two of them on two
# processors take as long as each alone).
testjobs=$jobs
[ "$jobs" -lt 8 ] && testjobs=$((jobs * 2))
phase tests ctest --test-dir "$builddir" --output-on-failure --parallel "$testjobs" --timeout 900 "$@"

if [ "$sanitizers" = 1 ]; then
  # what the sanitizer build took beyond the tests
  rc=0
  phase sanitizer-build-rest wait "$sanpid" || rc=$?
  sanpid=
  if [ "$rc" != 0 ]; then
    cat "$sanlog" >&2
    echo "sanitizer build failed (log: $sanlog)" >&2
    exit 1
  fi
  phase sanitizer-tests ctest --test-dir "$fuzzdir" --output-on-failure --parallel "$jobs" --timeout 900
  phase fuzzing env FUZZ_JOBS="${FUZZ_JOBS:-$jobs}" bash scripts/fuzz.sh "${SUITE_FUZZ_SECONDS:-5}"
fi
