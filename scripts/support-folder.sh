#!/usr/bin/env bash
# Makes a support-server folder from the shipped service definitions: any
# static HTTP server that serves the folder is then a support server for
# "Pobierz definicje serwisów..." and the first run.
#   support-folder.sh DIR [DEFINITIONS_FOLDER]
# writes, below DIR,
#   support/rastrel/WmsList1.lst                 the full list with its categories
#   support/rastrel/WmsList1Init.Polski.lst      the initial list (every definition)
#   support/rastrel/WmsList1Init.English.lst
#   support/rastrel/WmsList1/<name>.in_          each definition as it is shipped
# Lists are in the ANSI code page (Windows-1250, RASTREL_ANSI_CODEPAGE
# changes it) with CR LF line ends, as the program reads them. Serve it on
# loopback with
#   python3 -m http.server 8000 --bind 127.0.0.1 --directory DIR
# and set "[Setup] SupportServer=http://127.0.0.1:8000/" in rastrel.ini.
set -euo pipefail
if [ $# -lt 1 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
  [ $# -lt 1 ] && exit 2 || exit 0
fi
OUT=$1
SRC=${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/data/samples/services}
CODEPAGE=${RASTREL_ANSI_CODEPAGE:-CP1250}
[ -d "$SRC" ] || { echo "support-folder.sh: no definitions folder $SRC" >&2; exit 1; }

BASE="$OUT/support/rastrel"
mkdir -p "$BASE/WmsList1"

# The place and kind of a definition, for the list's two drop-downs: its
# system tells the place, its name the kind.
place_of() {
  if grep -qi '^Projection=EPSG:2180' "$1"; then echo "Polska"; else echo "Świat"; fi
}
kind_of() {
  case "$1" in
    Ortofotomapa*) echo "ortofotomapa" ;;
    *topograficzna*) echo "mapa topograficzna" ;;
    Działki*) echo "działki ewidencyjne" ;;
    Cieniowanie*) echo "rzeźba terenu" ;;
    OpenStreetMap*) echo "mapa ogólna" ;;
    *) echo "inne" ;;
  esac
}

full=$(mktemp)
init=$(mktemp)
trap 'rm -f "$full" "$init"' EXIT
places=()
kinds=()
lines=()
shopt -s nullglob
for def in "$SRC"/*.ini; do
  name=$(basename "$def" .ini)
  case "$name" in *'"'*) echo "support-folder.sh: skipped $name (a quote in the name)" >&2; continue ;; esac
  cp -- "$def" "$BASE/WmsList1/$name.in_"
  place=$(place_of "$def")
  kind=$(kind_of "$name")
  [[ " ${places[*]-} " == *" $place "* ]] || places+=("$place")
  [[ " ${kinds[*]-} " == *"|$kind|"* ]] || kinds+=("|$kind|")
  # Field 2 is read and not used; categories with blanks are quoted.
  lines+=("\"$name\" - \"$place\" \"$kind\"")
  printf '"%s"\r\n' "$name" >>"$init"
done
{
  (IFS=,; printf '%s\r\n' "${places[*]}")
  k=$(printf '%s,' "${kinds[@]}" | tr -d '|'); printf '%s\r\n' "${k%,}"
  printf '%s\r\n' "${lines[@]}"
} >"$full"
iconv -f UTF-8 -t "$CODEPAGE" "$full" >"$BASE/WmsList1.lst"
for language in Polski English; do
  iconv -f UTF-8 -t "$CODEPAGE" "$init" >"$BASE/WmsList1Init.$language.lst"
done
echo "$BASE: ${#lines[@]} definitions"
