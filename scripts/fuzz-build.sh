#!/bin/bash
# Configures and builds the sanitizer tree build-fuzz/: clang 14 with ASan,
# UBSan and libFuzzer instrumentation (-DSUITE_FUZZ=ON); it holds the fuzz
# targets (build-fuzz/fuzz/) and the unit tests run under the sanitizers.
# Benchmarks are left out. Extra arguments go to CMake's configure step.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
builddir=${SUITE_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${SUITE_JOBS:-$(nproc)}
cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DSUITE_FUZZ=ON -DSUITE_SKIP=bench "$@"
cmake --build "$builddir" --parallel "$jobs"
