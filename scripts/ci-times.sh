#!/bin/bash
# Prints where a run of scripts/test.sh spent its time: the wall time of each
# phase (set-up, build, tests, sanitizer build, sanitizer tests, fuzzing),
# then for each tree the summed step time and the ten slowest build steps
# (from Ninja's log) and the summed time and the ten slowest tests (from
# CTest's log of the last run).
#
#   bash scripts/ci-times.sh [build dir, default build] [sanitizer dir, default build-fuzz]
#
# scripts/test.sh writes the phase times to <build dir>/ci-phases.txt and
# calls this script at its end; .ci/run's log therefore ends with the figures.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
builddir=${1:-${SUITE_BUILD_DIR:-build}}
fuzzdir=${2:-${SUITE_FUZZ_BUILD_DIR:-build-fuzz}}

minutes() { awk -v s="$1" 'BEGIN { printf "%6.1f min", s / 60 }'; }

echo "== phases (wall time)"
if [ -f "$builddir/ci-phases.txt" ]; then
  total=0
  while read -r name seconds; do
    printf '%-18s %6d s %s\n' "$name" "$seconds" "$(minutes "$seconds")"
    total=$((total + seconds))
  done < "$builddir/ci-phases.txt"
  printf '%-18s %6d s %s\n' "all" "$total" "$(minutes "$total")"
  if [ -f "$builddir/ci-phases.txt.parallel" ]; then
    while read -r name seconds; do
      printf '%-18s %6d s %s (beside the tests, not in "all")\n' "$name" "$seconds" "$(minutes "$seconds")"
    done < "$builddir/ci-phases.txt.parallel"
  fi
else
  echo "(no $builddir/ci-phases.txt: run scripts/test.sh)"
fi
echo "cores: $(nproc)"

for dir in "$builddir" "$fuzzdir"; do
  log="$dir/.ninja_log"
  if [ -f "$log" ]; then
    # The latest record of each output, one line per command (a step with
    # several outputs is listed once); with ccache a hit counts as the time
    # the hit took.
    echo
    echo "== $dir: build steps"
    awk 'NR > 1 { t[$4] = ($2 - $1) / 1000; h[$4] = $5 }
         END { for (o in t) if (!seen[h[o]]++) printf "%.3f %s\n", t[o], o }' "$log" > "$dir/ci-step-times.txt"
    awk '{ s += $1; n++ } END { printf "%d steps, %.0f s of step time\n", n, s }' "$dir/ci-step-times.txt"
    sort -rn "$dir/ci-step-times.txt" | head -10 | awk '{ printf "%8.1f s  %s\n", $1, $2 }'
  fi
  tests="$dir/Testing/Temporary/LastTest.log"
  if [ -f "$tests" ]; then
    echo
    echo "== $dir: tests"
    awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 } /^Test time = / { printf "%8.1f s  %s\n", $4, name }' "$tests" \
      > "$dir/ci-test-times.txt"
    awk '{ s += $1; n++ } END { printf "%d tests, %.0f s summed\n", n, s }' "$dir/ci-test-times.txt"
    sort -rn "$dir/ci-test-times.txt" | head -10
  fi
done
