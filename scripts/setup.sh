#!/usr/bin/env bash
# Installs the Debian packages the project needs, if any is missing, and the test servers that
# cannot be installed as packages beside the others. Quick when all are there.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config findutils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-format
  # the fuzz harnesses of fuzz/ (scripts/fuzz.sh): clang with libFuzzer and the sanitizers
  clang libclang-rt-14-dev
  zlib1g-dev libdeflate-dev libcrypto++-dev
  python3-pyftpdlib proftpd-core
  libcurl4-openssl-dev apache2 apache2-utils curl
  qt6-base-dev qt6-svg-dev libgl-dev qt6-qpa-plugins fonts-dejavu-core xvfb xauth trayer
  # the ordinary servers of scripts/ordinary-servers.sh, and what the unpacked FTP servers
  # below need to run (their libraries, the PAM module of vsftpd's users, openssl for the
  # password hash)
  nginx-light libnginx-mod-http-dav-ext lighttpd lighttpd-mod-webdav rclone
  libwrap0 libsodium23 libcap2 libpam-pwdfile openssl
  # the CLI's service unit is checked with systemd-analyze, its manual page with groff, its
  # progress line on a pseudo-terminal made by script (bsdutils)
  systemd groff-base bsdutils
)

# vsftpd and pure-ftpd conflict as packages with proftpd-core: their binaries are unpacked
# from the packages into this folder instead of being installed.
unpacked=/var/cache/quillbank-test-servers
unpacked_packages=(vsftpd pure-ftpd)
unpacked_files=(usr/sbin/vsftpd usr/sbin/pure-ftpd usr/bin/pure-pw)
# The system user vsftpd's test users work as.
ftp_user=quillbank-ftp

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

updated=0
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # Packages with a service (nginx, lighttpd) must not start it: it would take port 80 and
  # the next one's start would fail. A policy-rc.d that refuses keeps apt from starting
  # them; ours goes again afterwards.
  own_policy=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod 0755 /usr/sbin/policy-rc.d
    own_policy=1
  fi
  $SUDO apt-get update -qq
  updated=1
  status=0
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" || status=$?
  if [ $own_policy = 1 ]; then $SUDO rm -f /usr/sbin/policy-rc.d; fi
  [ $status = 0 ] || exit $status
fi

unpacked_complete() {
  local f
  for f in "${unpacked_files[@]}"; do [ -x "$unpacked/root/$f" ] || return 1; done
}
if ! unpacked_complete; then
  echo "Unpacking ${unpacked_packages[*]} into $unpacked"
  work=$(mktemp -d /tmp/quillbank-unpack.XXXXXX)
  chmod 0755 "$work"
  if ! (cd "$work" && apt-get download "${unpacked_packages[@]}" >/dev/null 2>&1); then
    [ $updated = 1 ] || $SUDO apt-get update -qq
    (cd "$work" && apt-get download "${unpacked_packages[@]}" >/dev/null)
  fi
  $SUDO rm -rf "$unpacked/root.new"
  $SUDO mkdir -p "$unpacked/root.new"
  for deb in "$work"/*.deb; do $SUDO dpkg -x "$deb" "$unpacked/root.new"; done
  rm -rf "$work"
  $SUDO rm -rf "$unpacked/root"
  $SUDO mv "$unpacked/root.new" "$unpacked/root"
  unpacked_complete || { echo "unpacking ${unpacked_packages[*]} failed" >&2; exit 1; }
fi

if ! getent passwd "$ftp_user" >/dev/null; then
  $SUDO useradd --system --user-group --home-dir / --no-create-home \
    --shell /usr/sbin/nologin "$ftp_user"
fi
