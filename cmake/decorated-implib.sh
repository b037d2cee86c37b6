#!/usr/bin/env bash
# decorated-implib.sh NM DLLTOOL DEF DLL IMPLIB
# A 32-bit caller of a __stdcall export refers to it as name@bytes, while our .def files list the
# plain names that the DLL exports. This rebuilds the import library from the .def with each
# plain name decorated as the linked DLL defines it, so that callers bind to the plain export.
set -euo pipefail
nm=$1 dlltool=$2 def=$3 dll=$4 implib=$5
decorated=$(mktemp)
trap 'rm -f "$decorated"' EXIT
declare -A bytes
while read -r _ kind symbol; do
  [[ $kind == T && $symbol =~ ^_([A-Za-z_][A-Za-z0-9_]*)@([0-9]+)$ ]] || continue
  bytes[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
done < <("$nm" "$dll")
while IFS= read -r line; do
  if [[ $line =~ ^([[:space:]]+)([A-Za-z_][A-Za-z0-9_]*)([[:space:]].*)?$ && -n ${bytes[${BASH_REMATCH[2]}]:-} ]]; then
    line="${BASH_REMATCH[1]}${BASH_REMATCH[2]}@${bytes[${BASH_REMATCH[2]}]}${BASH_REMATCH[3]}"
  fi
  printf '%s\n' "$line"
done <"$def" >"$decorated"
# Classes are exported by name from their declarations rather than from the .def file; their
# members go into the import library as the DLL's export table lists them.
objdump=${nm%nm}objdump
if [[ -x $objdump ]]; then
  "$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -nE 's/^[[:space:]]*\[[[:space:]]*[0-9]+\] (_Z[A-Za-z0-9_]+)$/    \1/p' >>"$decorated"
fi
"$dlltool" --def "$decorated" --dllname "$(basename "$dll")" --output-lib "$implib" --kill-at
