#!/usr/bin/env bash
# Fails when a source of the core library includes a Qt header.
# The core is everything under platform/, model/, storage/, engine/ and shell/core/.
set -u
top=${1:-$(dirname "$0")/..}
cd "$top" || exit 2
hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]*|Qt[A-Za-z]*/[^>"]*)[>"]' \
  --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
  platform model storage engine shell/core 2>/dev/null)
if [ -n "$hits" ]; then
  echo "The core library must not include Qt headers:"
  echo "$hits"
  exit 1
fi
echo "core library free of Qt: ok"
