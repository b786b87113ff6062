#!/usr/bin/env bash
# The soak: "quillbank-cli dienst" on an injected clock through CHECKS checks (default 2000)
# over a tree of FILES files (default 10000) against the real WebDAV test server, while
# files of a working set change, appear and go between the checks. Every second the service's resident memory,
# its open file descriptors and the files of its temporary folder are sampled; at the end
# one line per figure (after the first tenth of the checks, at the end, the highest) and the
# verdict: they must stay flat (memory within 10 % and 8 MB of the level after the first
# tenth, descriptors within 4, no more than 4 temporary files at any moment).
#
#   scripts/soak.sh [CHECKS] [FILES]
#
# Each tick of the service's clock is 30 minutes with the monitoring period at its shortest,
# so every tick is a check and the daily comparison with the server's objects runs every
# 48 checks. QUILLBANK_TEST_HTTP_ENV names the servers.env of scripts/http-servers.sh; the
# program is <build>/quillbank-cli (build/ or $QUILLBANK_BUILD_DIR). The samples stay in
# the work folder when QUILLBANK_SOAK_KEEP=1.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
checks=${1:-2000}
files=${2:-10000}
build=${QUILLBANK_BUILD_DIR:-$top/build}
cli=$build/quillbank-cli
if [ -z "${QUILLBANK_TEST_HTTP_ENV:-}" ]; then
  echo "soak: QUILLBANK_TEST_HTTP_ENV must name the servers.env of scripts/http-servers.sh" >&2
  exit 2
fi
[ -x "$cli" ] || { echo "soak: $cli is not built" >&2; exit 2; }
# shellcheck disable=SC1090
. "$QUILLBANK_TEST_HTTP_ENV"

work=$(mktemp -d /tmp/quillbank-soak.XXXXXX)
name="soak_$$"
dav_folder=$QB_HTTP_DAV_ROOT/$name
dav_quota=$QB_HTTP_QUOTA_DIR/$name.txt
changer=
cleanup() {
  [ -z "$changer" ] || kill "$changer" 2>/dev/null || true
  rm -rf "$dav_folder"
  rm -f "$dav_quota"
  if [ -n "${QUILLBANK_SOAK_KEEP:-}" ]; then
    echo "soak: kept $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
mkdir -p "$work/tmp" "$work/tree"
run() {
  env QUILLBANK_ONLINE=1 QUILLBANK_PASSWORT="$QB_HTTP_PASSWORD" \
    QUILLBANK_SCHLUESSELWORT="Dauerlauf 2026" TMPDIR="$work/tmp" \
    "$cli" --home "$work/data" --config "$work/registry.reg" "$@"
}

curl -s -o /dev/null -u "$QB_HTTP_USER:$QB_HTTP_PASSWORD" -X MKCOL "$QB_HTTP_DAV_URL$name/"
printf '107374182400,0,1073741824000,0' >"$dav_quota"
chmod 0644 "$dav_quota"
run einrichten --art webdav --benutzer "$QB_HTTP_USER" --adresse "$QB_HTTP_DAV_URL$name/" \
  --backupsatz soak >/dev/null
run einstellung Ueberwachung 0 >/dev/null

# The tree: FILES small files of 0.1 to 4 KB in 100 folders.
python3 - "$work/tree" "$files" <<'EOF'
import os, random, sys
tree, count = sys.argv[1], int(sys.argv[2])
rnd = random.Random(1)
for i in range(count):
    folder = os.path.join(tree, "ordner-%02d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "datei-%05d.txt" % i), "wb") as f:
        f.write(rnd.randbytes(rnd.randrange(100, 4096)))
EOF
run regel-neu --art sofort "$work/tree/*/*.*" >/dev/null
start=$(date +%s)
run sichern >"$work/first.out" 2>&1 || { echo "soak: the first run failed:" >&2; cat "$work/first.out" >&2; exit 1; }
echo "soak: the first run stored $files files in $(($(date +%s) - start)) s"
first_last=$(run index-anzeigen --json 2>/dev/null | python3 -c 'import json, sys; print(json.load(sys.stdin)["last_number"])' || echo 0)

# Changes while the service runs: every 0.3 s three files of a working set of 200 rewritten;
# every 3 s a file appears and one goes (20 names in turn). Each changed file keeps at most
# its rule's versions (5), so the version tree reaches its size within the first tenth of the
# run: after that, what grows is not the data.
python3 - "$work/tree" <<'EOF' &
import os, random, sys, time
tree = sys.argv[1]
rnd = random.Random(2)
files = sorted(os.path.join(d, n) for d, _, ns in os.walk(tree) for n in ns)[:200]
step = 0
while True:
    for path in rnd.sample(files, 3):
        with open(path, "wb") as f:
            f.write(rnd.randbytes(rnd.randrange(100, 4096)))
    step += 1
    if step % 10 == 0:
        turn = step // 10
        with open(os.path.join(tree, "ordner-00", "neu-%02d.txt" % (turn % 20)), "wb") as f:
            f.write(rnd.randbytes(500))
        old = os.path.join(tree, "ordner-00", "neu-%02d.txt" % ((turn + 10) % 20))
        if os.path.exists(old):
            os.remove(old)
    time.sleep(0.3)
EOF
changer=$!

env QUILLBANK_ONLINE=1 QUILLBANK_PASSWORT="$QB_HTTP_PASSWORD" \
  QUILLBANK_SCHLUESSELWORT="Dauerlauf 2026" TMPDIR="$work/tmp" \
  QUILLBANK_DIENST_TAKT="30,$checks,100" \
  "$cli" --home "$work/data" --config "$work/registry.reg" dienst >"$work/dienst.out" 2>&1 &
service=$!
start=$(date +%s)
samples=$work/samples.txt
: >"$samples"
while kill -0 "$service" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$service/status" 2>/dev/null || true)
  fds=$(find "/proc/$service/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  temps=$(find "$work/tmp" -type f 2>/dev/null | wc -l)
  [ -z "$rss" ] || echo "$(($(date +%s) - start)) $rss $fds $temps" >>"$samples"
  sleep 1
done
status=0
wait "$service" || status=$?
kill "$changer" 2>/dev/null || true
wait "$changer" 2>/dev/null || true
changer=
seconds=$(($(date +%s) - start))
# What the service did, from its index: versions stored during the soak, and the size of
# the version tree at the end.
figures=$(run index-anzeigen --json 2>/dev/null | python3 -c '
import json, sys
index = json.load(sys.stdin)
files = versions = 0
def walk(folder):
    global files, versions
    for f in folder.get("files", []):
        files += 1
        versions += len(f["versions"])
    for sub in folder.get("dirs", []):
        walk(sub)
walk(index["root"])
print(index["last_number"], files, versions)' || echo "? ? ?")
read -r last tree_files tree_versions <<<"$figures"
echo "soak: $checks checks over $files files in $seconds s (exit code $status); the clock went" \
  "$((checks * 30 / 1440)) days (a comparison with the server's objects each day);" \
  "$((${last/\?/0} - first_last)) versions stored; at the end $tree_files files with" \
  "$tree_versions versions in the index"
[ "$status" = 0 ] || { tail -n 5 "$work/dienst.out" >&2; exit 1; }
python3 - "$samples" <<'EOF'
import sys
rows = [list(map(int, line.split())) for line in open(sys.argv[1]) if line.strip()]
if len(rows) < 20:
    print("soak: too few samples (%d)" % len(rows)); sys.exit(1)
tenth = len(rows) // 10
def median(values):
    values = sorted(values); return values[len(values) // 2]
early = rows[tenth:2 * tenth]
late = rows[-tenth:]
ok = True
for column, name, unit in ((1, "resident memory", "KB"), (2, "open descriptors", ""),
                           (3, "temporary files", "")):
    a, b = median(r[column] for r in early), median(r[column] for r in late)
    top = max(r[column] for r in rows[tenth:])
    print("soak: %-16s after the first tenth %8d %s, at the end %8d %s, highest %8d %s"
          % (name, a, unit, b, unit, top, unit))
    if column == 1 and (b > a * 1.10 and b - a > 8 * 1024): ok = False
    if column == 2 and b - a > 4: ok = False
    if column == 3 and top > 4: ok = False
print("soak: %d samples; %s" % (len(rows), "flat" if ok else "NOT FLAT"))
sys.exit(0 if ok else 1)
EOF
