#!/usr/bin/env bash
# The crash loop: kills "quillbank-cli sichern" with SIGKILL at random moments against the real
# WebDAV and FTP test servers, then runs a complete "sichern" and checks what must hold after
# any crash:
#   - the complete run ends with exit code 0;
#   - every version not marked missing has its object on the server, and there is no object
#     that no version names (no orphan);
#   - the server's index.swf equals the local index: byte for byte, or in all but the quota
#     figures, which the run asks again after the index went up;
#   - every file of the tree restores byte for byte;
#   - no ~KT file is left in the temporary folder, no ".~KTr" file in the tree and no
#     temporary file in the data folder after that next start.
#
#   scripts/crash-loop.sh [KILLS] [webdav|ftp ...]
#
# KILLS (default 10) are shared out among the kinds (default both). Between the rounds files
# change (rewritten, added, deleted), so every killed run has work to do. The servers are
# those of scripts/test.sh: QUILLBANK_TEST_HTTP_ENV and QUILLBANK_TEST_FTP_ENV name their
# servers.env files (QUILLBANK_CRASH_KEEP=1 keeps the work folder and the servers' folders for
# a look afterwards). The program is <build>/quillbank-cli (build/ or $QUILLBANK_BUILD_DIR).
# At the end one line per kind with the figures; the exit code is 1 when anything did not
# hold (the round's details above it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kills=${1:-10}
shift || true
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(webdav ftp)
build=${QUILLBANK_BUILD_DIR:-$top/build}
cli=$build/quillbank-cli
if [ -z "${QUILLBANK_TEST_HTTP_ENV:-}" ] || [ -z "${QUILLBANK_TEST_FTP_ENV:-}" ]; then
  echo "crash-loop: QUILLBANK_TEST_HTTP_ENV and QUILLBANK_TEST_FTP_ENV must name the servers.env" \
    "files of scripts/http-servers.sh and scripts/ftp-servers.sh (scripts/test.sh starts them)" >&2
  exit 2
fi
[ -x "$cli" ] || { echo "crash-loop: $cli is not built" >&2; exit 2; }
# shellcheck disable=SC1090
. "$QUILLBANK_TEST_HTTP_ENV"
# shellcheck disable=SC1090
. "$QUILLBANK_TEST_FTP_ENV"

work=$(mktemp -d /tmp/quillbank-crash.XXXXXX)
cleanup() {
  if [ -n "${QUILLBANK_CRASH_KEEP:-}" ]; then
    echo "crash-loop: kept $work" >&2
    return
  fi
  rm -rf "$work"
  [ -z "${dav_folder:-}" ] || rm -rf "$dav_folder"
  [ -z "${dav_quota:-}" ] || rm -f "$dav_quota"
  [ -z "${ftp_folder:-}" ] || rm -rf "$ftp_folder"
}
trap cleanup EXIT
key_word="Absturz und Wiederkehr 2026"
failed=0

# The tree of files: 40 files of 0 to 400 KB, half of them random (they do not compress), in
# three folders; `change` rewrites some, adds some and deletes one.
make_tree() {
  python3 - "$1" "$2" <<'EOF'
import os, random, sys
tree, seed = sys.argv[1], int(sys.argv[2])
rnd = random.Random(seed)
for i in range(40):
    folder = os.path.join(tree, ["", "Briefe", "Fotos/2026"][i % 3])
    os.makedirs(folder, exist_ok=True)
    size = rnd.randrange(0, 400 * 1024)
    data = rnd.randbytes(size) if i % 2 else (b"Zeile %d\n" % i) * (size // 8)
    with open(os.path.join(folder, "datei-%02d.bin" % i), "wb") as f:
        f.write(data)
EOF
}

change_tree() {
  python3 - "$1" "$2" <<'EOF'
import os, random, sys
tree, seed = sys.argv[1], int(sys.argv[2])
rnd = random.Random(seed)
files = sorted(os.path.join(d, n) for d, _, ns in os.walk(tree) for n in ns)
for path in rnd.sample(files, min(5, len(files))):
    with open(path, "wb") as f:
        f.write(rnd.randbytes(rnd.randrange(0, 300 * 1024)))
for i in range(2):
    folder = os.path.join(tree, rnd.choice(["", "Briefe", "Neu"]))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "neu-%d-%d.bin" % (seed, i)), "wb") as f:
        f.write(rnd.randbytes(rnd.randrange(1, 200 * 1024)))
if len(files) > 20:
    os.remove(rnd.choice(files))
EOF
}

# Checks the invariants of one installation; prints what does not hold.
check() {
  local kind=$1 base=$2 set_folder=$3 round=$4
  local problems=()
  if ! run "$base" index-anzeigen --json >"$base/index.json" 2>"$base/check.err"; then
    echo "  [$kind $round] index-anzeigen failed: $(cat "$base/check.err")"
    return 1
  fi
  # The server's index read with the same key word (the quota figures of the two may differ:
  # they are asked again after the index went up, and the local index keeps the newer ones).
  cp "$set_folder/index.swf" "$base/server-index.swf"
  if ! run "$base" index-anzeigen "$base/server-index.swf" --json >"$base/server.json" \
    2>"$base/check.err"; then
    echo "  [$kind $round] the server's index.swf cannot be read: $(cat "$base/check.err")"
    return 1
  fi
  local result
  result=$(python3 - "$set_folder" "$base/data/Quillbank.fdx" "$base/index.json" \
    "$base/server.json" <<'EOF'
import json, os, sys
folder, local_index = sys.argv[1], sys.argv[2]
with open(sys.argv[3], encoding="utf-8") as f:
    index = json.load(f)
with open(sys.argv[4], encoding="utf-8") as f:
    server = json.load(f)
versions = []
def walk(d):
    for f in d.get("files", []):
        versions.extend(f["versions"])
    for sub in d.get("dirs", []):
        walk(sub)
walk(index["root"])
present = {int(n[2:-4]) for n in os.listdir(folder) if n.startswith("kt") and n.endswith(".swf")}
named = {v["number"] for v in versions if not v["missing"]}
problems = []
lost = sorted(named - present)
orphans = sorted(present - {v["number"] for v in versions})
stale = sorted(present & {v["number"] for v in versions if v["missing"]})
if lost: problems.append("versions without their object: %s" % lost)
if orphans: problems.append("orphans: %s" % orphans)
if stale: problems.append("objects of versions marked missing: %s" % stale)
with open(os.path.join(folder, "index.swf"), "rb") as a, open(local_index, "rb") as b:
    same_bytes = a.read() == b.read()
figures = ("quota_free_kb", "files_free", "quota_total_kb", "files_total")
if not same_bytes:
    for key in figures:
        index.pop(key, None)
        server.pop(key, None)
    if index != server:
        problems.append("index.swf differs from the local index (not only in the quota figures)")
print("; ".join(problems) if problems else
      "ok %s" % ("bytes" if same_bytes else "figures"))
EOF
)
  [[ $result == ok* ]] || problems+=("$result")
  [[ $result != "ok figures" ]] || figures_only=$((figures_only + 1))
  rm -rf "$base/zurueck"
  if ! run "$base" wiederherstellen "$base/tree" --als "$base/zurueck" >/dev/null 2>"$base/check.err"; then
    problems+=("the restore failed: $(tail -n 3 "$base/check.err" | tr '\n' ' ')")
  else
    local differ
    differ=$(cd "$base/tree" && find . -type f | while read -r f; do
      cmp -s "$f" "$base/zurueck/$f" || echo "$f"
    done | head -n 5)
    [ -z "$differ" ] || problems+=("restored differently: $differ")
  fi
  local left
  left=$( (find "$base/tmp" -name '~KT*'; find "$base/tree" "$base/zurueck" -name '.~KTr*';
    find "$base/data" -name '*.download' -o -name '*.tmp-*' -o -name '~KT*') 2>/dev/null | head -n 5)
  [ -z "$left" ] || problems+=("left behind: $left")
  if [ ${#problems[@]} -gt 0 ]; then
    printf '  [%s %s] %s\n' "$kind" "$round" "${problems[@]}"
    return 1
  fi
}

run() {
  local base=$1
  shift
  env QUILLBANK_ONLINE=1 QUILLBANK_PASSWORT="$password" QUILLBANK_SCHLUESSELWORT="$key_word" \
    TMPDIR="$base/tmp" "$cli" --home "$base/data" --config "$base/registry.reg" "$@"
}

now_ms() { date +%s%3N; }

for index in "${!kinds[@]}"; do
  kind=${kinds[$index]}
  # The kills of this kind: an even share, the rest to the first kinds.
  mine=$((kills / ${#kinds[@]} + (index < kills % ${#kinds[@]} ? 1 : 0)))
  base=$work/$kind
  mkdir -p "$base/tmp" "$base/tree"
  name="crash_$$_$kind"
  case $kind in
    webdav)
      password=$QB_HTTP_PASSWORD
      curl -s -o /dev/null -u "$QB_HTTP_USER:$QB_HTTP_PASSWORD" -X MKCOL "$QB_HTTP_DAV_URL$name/"
      dav_folder=$QB_HTTP_DAV_ROOT/$name
      # Room enough on the server (10 GB, 100,000 files) for every round.
      dav_quota=$QB_HTTP_QUOTA_DIR/$name.txt
      printf '10737418240,0,107374182400,0' >"$dav_quota"
      chmod 0644 "$dav_quota"
      setup=(einrichten --art webdav --benutzer "$QB_HTTP_USER" --adresse "$QB_HTTP_DAV_URL$name/"
        --backupsatz satz)
      ;;
    ftp)
      password=$QB_FTP_PY_PASSWORD
      ftp_folder=$QB_FTP_PY_ROOT/$name
      setup=(einrichten --art ftp --benutzer "$QB_FTP_PY_USER"
        --adresse "$QB_FTP_PY_HOST:$QB_FTP_PY_PORT/$name")
      ;;
    *)
      echo "crash-loop: unknown kind $kind" >&2
      exit 2
      ;;
  esac
  if ! run "$base" "${setup[@]}" >"$base/setup.out" 2>&1; then
    echo "crash-loop: einrichten for $kind failed: $(cat "$base/setup.out")" >&2
    exit 1
  fi
  make_tree "$base/tree" 1
  run "$base" regel-neu --art sofort "$base/tree/*/*.*" >/dev/null
  start=$(now_ms)
  if ! run "$base" sichern >"$base/run.out" 2>&1; then
    echo "crash-loop: the first run for $kind failed: $(cat "$base/run.out")" >&2
    exit 1
  fi
  # A run with changes is shorter than the first, complete one: a quarter of it as a start.
  duration=$((($(now_ms) - start) / 4))
  set_folder=$(dirname "$(find "${dav_folder:-/nonexistent}" "${ftp_folder:-/nonexistent}" \
    -path "*$name*" -name index.swf 2>/dev/null | head -n 1)")
  killed=0
  during=0
  figures_only=0
  bad=0
  for round in $(seq 1 "$mine"); do
    change_tree "$base/tree" $((round + 100 * index))
    # A moment within the length of a run with changes.
    delay_ms=$((RANDOM % (duration > 50 ? duration : 50)))
    # Started directly (env execs the program): $! is the program's own process.
    env QUILLBANK_ONLINE=1 QUILLBANK_PASSWORT="$password" QUILLBANK_SCHLUESSELWORT="$key_word" \
      TMPDIR="$base/tmp" "$cli" --home "$base/data" --config "$base/registry.reg" sichern \
      >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null && during=$((during + 1))
    fi
    wait "$pid" 2>/dev/null || true
    killed=$((killed + 1))
    start=$(now_ms)
    if ! run "$base" sichern >"$base/run.out" 2>&1; then
      echo "  [$kind $round] the complete run after the kill failed: $(tail -n 3 "$base/run.out" | tr '\n' ' ')"
      bad=$((bad + 1))
      continue
    fi
    # The next kill falls within the length of such a run.
    duration=$(( ($(now_ms) - start + duration) / 2 ))
    check "$kind" "$base" "$set_folder" "$round" || bad=$((bad + 1))
  done
  printf 'crash loop %-6s: %3d kills (%d while the run went on), %3d complete runs and checks, %d failed' \
    "$kind" "$killed" "$during" "$killed" "$bad"
  printf ' (index.swf byte for byte the local index %d times, in all but the quota figures %d times)\n' \
    $((killed - bad - figures_only)) "$figures_only"
  [ $bad = 0 ] || failed=1
done
exit $failed
