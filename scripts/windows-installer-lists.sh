#!/usr/bin/env bash
# Writes the NSIS commands that install a laid-out folder under $INSTDIR and the ones that
# remove exactly what they installed: each file by name, then each folder, deepest first,
# with a plain RMDir, which leaves a folder that still holds something (the operator's data\,
# documents or tools).
#
# Usage: scripts/windows-installer-lists.sh LAYOUT INSTALL_NSH REMOVE_NSH
set -euo pipefail

layout="$(cd "$1" && pwd -P)"
install_nsh="$2"
remove_nsh="$3"

# A name goes into NSIS's double-quoted strings as it is, so a character that those strings
# read otherwise is refused rather than escaped.
check_name() {
  case "$1" in
    *'"'* | *'$'* | *'`'* | *"'"* | *$'\n'*)
      echo "windows-installer-lists: cannot put \"$1\" into the installer" >&2
      exit 1 ;;
  esac
}

windows_path() { printf '%s' "${1//\//\\}"; }

: >"$install_nsh"
: >"$remove_nsh"
# Folders parent first for the install, children first for the removal.
mapfile -t folders < <(cd "$layout" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort)
mapfile -t files < <(cd "$layout" && find . -type f -printf '%P\n' | LC_ALL=C sort)
others="$(cd "$layout" && find . -mindepth 1 ! -type d ! -type f -printf '%P\n')"
[[ -z "$others" ]] || { echo "windows-installer-lists: not a file or folder: $others" >&2; exit 1; }

for folder in "${folders[@]}"; do
  check_name "$folder"
  printf 'CreateDirectory "$INSTDIR\\%s"\n' "$(windows_path "$folder")" >>"$install_nsh"
done
for file in "${files[@]}"; do
  check_name "$file"
  parent="$(dirname "$file")"
  if [[ "$parent" == . ]]; then
    printf 'SetOutPath "$INSTDIR"\n' >>"$install_nsh"
  else
    printf 'SetOutPath "$INSTDIR\\%s"\n' "$(windows_path "$parent")" >>"$install_nsh"
  fi
  printf 'File "%s/%s"\n' "$layout" "$file" >>"$install_nsh"
  printf 'Delete "$INSTDIR\\%s"\n' "$(windows_path "$file")" >>"$remove_nsh"
done
for ((i = ${#folders[@]} - 1; i >= 0; i--)); do
  printf 'RMDir "$INSTDIR\\%s"\n' "$(windows_path "${folders[i]}")" >>"$remove_nsh"
done
