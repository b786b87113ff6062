#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what clang-format makes of it.
# Skipped (passes) when clang-format is not installed.
set -u
top=${1:-$(dirname "$0")/..}
cd "$top" || exit 2
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format not installed: format check skipped"
  exit 0
fi
bad=0
while IFS= read -r -d '' f; do
  if ! clang-format --style=file "$f" | cmp -s - "$f"; then
    echo "not formatted: $f"
    bad=1
  fi
done < <(git ls-files -z -- '*.h' '*.cpp' 2>/dev/null)
[ $bad -eq 0 ] && echo "sources formatted: ok"
exit $bad
