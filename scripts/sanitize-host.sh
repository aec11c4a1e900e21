#!/bin/bash
# Builds globehost, every plug-in and the plug-ins' end-to-end tests with
# AddressSanitizer and UndefinedBehaviorSanitizer into a tree of their own
# (build-sanitize/, -DSUITE_SANITIZE=ON) and runs those tests there: the real
# host with all its plug-ins, driven as a user drives it, under the
# sanitizers. Not part of CI (it is a second full build); fuzz/README.md
# gives its time.
#
#   bash scripts/sanitize-host.sh [ctest -R pattern; default: every plug-in e2e test]
#
# Every sanitizer report of the host or of a program it starts goes to
# build-sanitize/sanitizer-reports/; the script fails when a test fails or a
# report was written. SUITE_BUILD_JOBS and SUITE_TEST_JOBS set the parallel
# jobs (default: one per core, tests two at a time).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
builddir=${SUITE_SANITIZE_BUILD_DIR:-build-sanitize}
SUITE_BUILD_DIR="$builddir" SUITE_BUILD_TARGET=suite_host_sanitized bash scripts/build.sh \
  -DSUITE_SANITIZE=ON -DSUITE_SKIP=bench
reports="$builddir/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
rc=0
ctest --test-dir "$builddir" -L plugin ${1:+-R "$1"} --output-on-failure \
  --parallel "${SUITE_TEST_JOBS:-2}" --timeout 2700 || rc=$?
if compgen -G "$reports/*" > /dev/null; then
  echo "sanitize-host: sanitizer reports:" >&2
  for f in "$reports"/*; do
    echo "== $f" >&2
    head -60 "$f" >&2
  done
  rc=1
fi
exit $rc
