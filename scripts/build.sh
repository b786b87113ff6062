#!/usr/bin/env bash
# Configures (once) and builds the project. The build folder is build/ beside the sources,
# or $QUILLBANK_BUILD_DIR; QUILLBANK_SANITIZE=1 builds with AddressSanitizer and UBSan
# (in build-asan/ unless a folder is given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sanitize=${QUILLBANK_SANITIZE:-0}
if [ "$sanitize" = 1 ]; then
  build=${QUILLBANK_BUILD_DIR:-$top/build-asan}
  san=ON
else
  build=${QUILLBANK_BUILD_DIR:-$top/build}
  san=OFF
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLBANK_SANITIZE=$san >&2
fi
cmake --build "$build" -j "$(nproc)" >&2
echo "$build"
