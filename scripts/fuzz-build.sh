#!/bin/bash
# Configures and builds the sanitizer tree build-fuzz/ through build.sh: clang
# 14 with ASan, UBSan and libFuzzer instrumentation (-DSUITE_FUZZ=ON); it
# holds the fuzz targets (build-fuzz/fuzz/) and the readers' unit tests run
# under the sanitizers (the tests marked SANITIZE), and only what those need:
# the target suite_sanitized. Extra arguments go to CMake's configure step.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
SUITE_BUILD_DIR=${SUITE_FUZZ_BUILD_DIR:-build-fuzz} SUITE_BUILD_TARGET=suite_sanitized exec bash "$here/build.sh" \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DSUITE_FUZZ=ON -DSUITE_SKIP=bench "$@"
