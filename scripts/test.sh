#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test of the project: ctest, a short crash
# loop and a fuzz smoke of every reader (scripts/crash-loop.sh, scripts/fuzz.sh).
# QUILLBANK_SANITIZE=1 runs them in the sanitizer build instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build=$(bash "$top/scripts/build.sh" | tail -n 1)

# The real FTP servers of the integration tests, for the length of the run.
ftp_dir=$(mktemp -d /tmp/quillbank-ftp.XXXXXX)
http_dir=$(mktemp -d /tmp/quillbank-http.XXXXXX)
ordinary_dir=$(mktemp -d /tmp/quillbank-ordinary.XXXXXX)
stop_servers() {
  bash "$top/scripts/ftp-servers.sh" stop "$ftp_dir" || true
  bash "$top/scripts/http-servers.sh" stop "$http_dir" || true
  bash "$top/scripts/ordinary-servers.sh" stop "$ordinary_dir" || true
}
trap stop_servers EXIT
QUILLBANK_TEST_FTP_ENV=$(bash "$top/scripts/ftp-servers.sh" start "$ftp_dir")
export QUILLBANK_TEST_FTP_ENV
# The Apache of the HTTP, WebDAV and server-locator tests.
QUILLBANK_TEST_HTTP_ENV=$(bash "$top/scripts/http-servers.sh" start "$http_dir")
export QUILLBANK_TEST_HTTP_ENV
# The ordinary WebDAV and FTP servers (no provider services).
QUILLBANK_TEST_ORDINARY_ENV=$(bash "$top/scripts/ordinary-servers.sh" start "$ordinary_dir")
export QUILLBANK_TEST_ORDINARY_ENV

# Every part runs, and the command fails when any did.
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)") || status=1
# The crash loop, short: "sichern" killed at random moments against the real WebDAV and FTP
# servers, each time followed by a complete run and the checks of what must hold after it.
QUILLBANK_BUILD_DIR=$build bash "$top/scripts/crash-loop.sh" 10 || status=1
# The fuzz smoke: every reader of bytes from disk or network for 20 seconds under libFuzzer
# with AddressSanitizer and UBSan (a build of its own in build-fuzz/); any finding fails.
bash "$top/scripts/fuzz.sh" 20 || status=1
exit $status
