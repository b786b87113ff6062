#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program's main job:
#   quillbank-cli regel-test REGELTEXT
# Without an argument it makes a small demo folder and shows what a rule on it selects.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
build=$(bash "$top/scripts/build.sh" | tail -n 1)
cli="$build/quillbank-cli"

if [ $# -gt 0 ]; then
  exec "$cli" regel-test "$@"
fi

demo=${TMPDIR:-/tmp}/quillbank-demo
rm -rf "$demo"
mkdir -p "$demo/Daten/Briefe" "$demo/Daten/Tabellen" "$demo/Daten/Temp/cache" "$demo/Daten/2024-05"
echo "Sehr geehrte Damen und Herren" > "$demo/Daten/Briefe/anschreiben.doc"
echo "Notizen" > "$demo/Daten/Briefe/.notizen.txt"
echo "1;2;3" > "$demo/Daten/Tabellen/kosten.xls"
echo "Bild" > "$demo/Daten/Tabellen/diagramm.png"
echo "vorläufig" > "$demo/Daten/Temp/entwurf.doc"
echo "cache" > "$demo/Daten/Temp/cache/alt.txt"
echo "Mai" > "$demo/Daten/2024-05/bericht.txt"

rule="$demo/Daten/*/(*.doc; *.xls; *.txt) - $demo/Daten/Temp/*/*.*"
echo "Regel: $rule"
echo
"$cli" regel-test "$rule"
