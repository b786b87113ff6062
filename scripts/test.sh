#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test of the project.
# QUILLBANK_SANITIZE=1 runs them in the sanitizer build instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build=$(bash "$top/scripts/build.sh" | tail -n 1)
cd "$build"
ctest --output-on-failure -j "$(nproc)"
