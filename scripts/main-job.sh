#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program's main job: a backup to an
# ordinary WebDAV space and the restore from it, with quillbank-cli against a local Apache
# (mod_dav) started for the run in a temporary folder:
#   einrichten --art webdav, regel-neu, sichern, liste, versionen, wiederherstellen --als,
#   and a comparison of the restored folder with the original.
# With an argument it tests that rule text instead (quillbank-cli regel-test REGELTEXT).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build=$(bash "$top/scripts/build.sh" | tail -n 1)
cli="$build/quillbank-cli"

if [ $# -gt 0 ]; then
  exec "$cli" regel-test "$@"
fi

work=$(mktemp -d /tmp/quillbank-main.XXXXXX)
# The server's user must reach its folders through this one.
chmod 0755 "$work"
cleanup() {
  bash "$top/scripts/http-servers.sh" stop "$work/http" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck disable=SC1090
. "$(bash "$top/scripts/http-servers.sh" start "$work/http")"
# The provider's quota answer: 10 GB of space, 100 GB of traffic a month (bytes).
printf '10737418240,0,107374182400,0' >"$QB_HTTP_QUOTA_FILE"
echo "WebDAV-Server: $QB_HTTP_DAV_URL (Benutzer $QB_HTTP_USER)"

demo="$work/Daten"
mkdir -p "$demo/Briefe" "$demo/Tabellen" "$demo/Fotos"
echo "Sehr geehrte Damen und Herren" >"$demo/Briefe/anschreiben.doc"
echo "Grüße aus Köln" >"$demo/Briefe/Grüße an Müller.txt"
echo "1;2;3" >"$demo/Tabellen/kosten.xls"
head -c 300000 /dev/urandom >"$demo/Fotos/urlaub.jpg"

# Secrets come from the environment, never from the command line.
export QUILLBANK_PASSWORT="$QB_HTTP_PASSWORD"
export QUILLBANK_SCHLUESSELWORT="Mein geheimes Schlüsselwort"
# The server is on this machine: no need to ask whether the computer is online.
export QUILLBANK_ONLINE=1
qb() {
  echo
  echo "\$ quillbank-cli $*"
  "$cli" --home "$work/home" --config "$work/registry.reg" "$@"
}

qb einrichten --art webdav --benutzer "$QB_HTTP_USER" --adresse "$QB_HTTP_DAV_URL" \
  --backupsatz demo
qb regel-neu --art taeglich --name Daten "$demo/*/*.*"
qb sichern
qb quota
qb liste "$demo"
qb versionen "$demo/Fotos/urlaub.jpg"
qb wiederherstellen "$demo" --als "$work/Zurueck"

echo
echo "\$ diff -r Daten Zurueck"
diff -r "$demo" "$work/Zurueck"
echo "Die wiederhergestellten Dateien gleichen den gesicherten."
