#!/bin/bash
# Runs every fuzz target of the sanitizer tree for a while and prints, per
# target, the executions per second and the coverage libFuzzer reached.
#
#   bash scripts/fuzz.sh [seconds per target, default 60] [target...]
#
# The targets are built by scripts/fuzz-build.sh into build-fuzz/fuzz/ (made
# here when missing). Each run starts from the seed corpus fuzz/<target>/corpus
# plus what earlier runs found (build-fuzz/fuzz-corpus/<target>; the seeds in
# the checkout are never written); a crash, a leak, a time-out or an
# out-of-memory input is kept in build-fuzz/fuzz-findings/<target>/ and makes
# the script fail. FUZZ_JOBS runs that many targets at once (default 1).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
shift || true
builddir=${SUITE_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-1}
[ -d "$builddir/fuzz" ] || bash scripts/fuzz-build.sh
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in fuzz/*/corpus; do
    t=$(basename "$(dirname "$d")")
    [ -x "$builddir/fuzz/$t" ] && targets+=("$t")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no fuzz targets in $builddir/fuzz" >&2; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
logs="$builddir/fuzz-logs"
mkdir -p "$logs"

run_one() {
  local t=$1
  local work="$builddir/fuzz-corpus/$t" findings="$builddir/fuzz-findings/$t"
  mkdir -p "$work" "$findings"
  local scratch
  scratch=$(mktemp -d)
  set +e
  TMPDIR="$scratch" "$builddir/fuzz/$t" "$work" "fuzz/$t/corpus" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -malloc_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" > "$logs/$t.log" 2>&1
  echo $? > "$logs/$t.rc"
  set -e
  rm -rf "$scratch"
}

i=0
for t in "${targets[@]}"; do
  run_one "$t" &
  i=$((i + 1))
  if [ $((i % jobs)) -eq 0 ]; then wait; fi
done
wait

failed=0
printf '%-24s %10s %10s %10s %8s  %s\n' target execs exec/s edges corpus result
for t in "${targets[@]}"; do
  log="$logs/$t.log"
  rc=$(cat "$logs/$t.rc")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  result=ok
  if [ "$rc" != 0 ]; then
    result="FAILED (exit $rc): $(grep -m1 -E 'ERROR: |runtime error|Test unit written' "$log" || echo "see $log")"
    failed=1
  fi
  printf '%-24s %10s %10s %10s %8s  %s\n' "$t" "${execs:--}" "${rate:--}" "${edges:--}" "${corp:--}" "$result"
done
if [ "$failed" != 0 ]; then
  echo "fuzz: findings kept in $builddir/fuzz-findings; logs in $logs" >&2
  exit 1
fi
