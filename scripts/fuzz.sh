#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ (clang, AddressSanitizer and UBSan) in a build of
# their own and runs each for SECONDS (default 20), two at a time.
#
#   scripts/fuzz.sh [SECONDS] [HARNESS...]
#
# Seeds: fuzz/seeds/<harness>/ (made from the test fixtures and the golden files) and the
# recorded server answers of tests/data/. What a run finds new stays in
# <build>/corpus/<harness>/ for the next run. Any finding (a crash, a sanitizer report, a
# leak, an input that takes more than 10 s, more than 2 GB) fails the script; its input is
# kept in <build>/findings/<harness>/ and its report in <build>/logs/<harness>.log. At the
# end one line per harness: executions, corpus size and findings.
#
# The build folder is build-fuzz/ beside the sources, or $QUILLBANK_FUZZ_BUILD_DIR;
# QUILLBANK_FUZZ_JOBS sets how many harnesses run at once.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift || true
build=${QUILLBANK_FUZZ_BUILD_DIR:-$top/build-fuzz}
jobs=${QUILLBANK_FUZZ_JOBS:-2}

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLBANK_FUZZ=ON -DQUILLBANK_TESTS=OFF -DQUILLBANK_BENCH=OFF -DQUILLBANK_DESKTOP=OFF >&2
fi
cmake --build "$build" -j "$(nproc)" >&2

if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for source in "$top"/fuzz/*_fuzz.cpp; do
    harnesses+=("$(basename "$source" .cpp)")
  done
fi

# Recorded answers of the tests that are inputs of a harness as they are.
fixture_seeds() {
  case "$1" in
    webdav_listing_fuzz | webdav_quota_fuzz) ls "$top"/tests/data/webdav/*.xml ;;
  esac
}

mkdir -p "$build/logs"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillbank-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

run_one() {
  local name=$1
  local corpus=$build/corpus/$name findings=$build/findings/$name seeds=$scratch/seeds-$name
  mkdir -p "$corpus" "$findings" "$seeds"
  if [ -d "$top/fuzz/seeds/$name" ]; then cp "$top/fuzz/seeds/$name"/* "$seeds"/ 2>/dev/null || true; fi
  local seed
  for seed in $(fixture_seeds "$name"); do cp "$seed" "$seeds"/; done
  local status=0
  # Files the readers write go to a scratch folder in memory where there is one.
  TMPDIR=$scratch "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$seeds" >"$build/logs/$name.log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$name.log" | tail -n 1)
  local found
  found=$(find "$findings" -type f | wc -l)
  printf '%-28s %12s executions %7s corpus %3s findings%s\n' "$name" "${runs:-?}" \
    "$(find "$corpus" -type f | wc -l)" "$found" "$([ $status = 0 ] || echo "  (exit $status)")" \
    >"$scratch/result-$name"
  [ $status = 0 ] && [ "$found" = 0 ]
}

failed=0
running=0
for name in "${harnesses[@]}"; do
  if [ ! -x "$build/fuzz/$name" ]; then
    echo "no harness $name" >&2
    exit 2
  fi
  if [ $running -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

echo "Fuzzing, $seconds s per harness:"
for name in "${harnesses[@]}"; do cat "$scratch/result-$name"; done
if [ $failed != 0 ]; then
  echo "Findings: see $build/findings/ and $build/logs/" >&2
  exit 1
fi
