#!/usr/bin/env bash
# Installs the Debian packages the project needs, if any is missing. Quick when all are there.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config findutils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-format
  zlib1g-dev libcrypto++-dev
  python3-pyftpdlib proftpd-core
  libcurl4-openssl-dev apache2 apache2-utils curl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
  else
    SUDO=
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
