#!/bin/bash
# Configures and builds the suite into build/ (Ninja, ccache when present).
# Extra arguments go to CMake's configure step; SUITE_BUILD_TARGET names the
# one target to build instead of everything, SUITE_BUILD_JOBS the number of
# jobs (default: one per core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
# Depend mode: a miss costs no extra preprocessor run (the compiler's own
# dependency list is used), which precompiled headers need anyway.
export CCACHE_DEPEND=1
# Remember file hashes by inode: the precompiled headers are hashed once, not
# once per source file.
export CCACHE_INODECACHE=1
# The precompiled header sets are hashed by their .sum files
# (cmake/SuitePch.cmake): they hold the folder they were made in.
export CCACHE_PCH_EXTSUM=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# The normal and the sanitizer tree together fill more than ccache's default
# 5 GB, and a full cache evicts what the next run needs: raise the default
# (a size set by the user stays).
if [ -z "${CCACHE_MAXSIZE:-}" ] && [ "$(ccache -k max_size 2>/dev/null || true)" = 5.0G ]; then
  export CCACHE_MAXSIZE=20G
fi
builddir=${SUITE_BUILD_DIR:-build}
buildtype=${BUILD_TYPE:-RelWithDebInfo}
# Configure only a new tree, a changed build type or when CMake arguments are
# given: Ninja re-runs CMake by itself when a CMakeLists.txt changes, and a
# configure of an unchanged tree rewrites generated files (Qt's QML cache
# list among them), which relinks every program that uses them.
if [ ! -f "$builddir/build.ninja" ] || [ $# -gt 0 ] ||
   ! grep -qx "CMAKE_BUILD_TYPE:STRING=$buildtype" "$builddir/CMakeCache.txt" 2>/dev/null; then
  cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE="$buildtype" "$@"
fi
cmake --build "$builddir" --parallel "${SUITE_BUILD_JOBS:-$(nproc)}" ${SUITE_BUILD_TARGET:+--target "$SUITE_BUILD_TARGET"}
