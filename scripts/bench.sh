#!/usr/bin/env bash
# Installs what is missing (and the tools the program is measured against: duplicity,
# restic), builds, and runs the benchmarks against a loopback Apache of their own.
#
#   bench.sh [FILTER]   FILTER: a Google Benchmark filter (default: every benchmark)
#
# The peers' side-by-side runs are in bench/peers_bench (their ratios are counters of each
# line); their data is made once in $TMPDIR/quillbank-bench-peers and kept.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
filter=${1:-.}
bash "$top/scripts/setup.sh"
for p in duplicity restic; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    if [ "$(id -u)" -ne 0 ]; then sudo apt-get install -y "$p"; else apt-get install -y "$p"; fi
  fi
done
build=$(bash "$top/scripts/build.sh" | tail -n 1)

http_dir=$(mktemp -d /tmp/quillbank-bench-http.XXXXXX)
trap 'bash "$top/scripts/http-servers.sh" stop "$http_dir" || true' EXIT
QUILLBANK_TEST_HTTP_ENV=$(bash "$top/scripts/http-servers.sh" start "$http_dir")
export QUILLBANK_TEST_HTTP_ENV

for program in "$build"/bench/*_bench; do
  "$program" --benchmark_filter="$filter"
done
