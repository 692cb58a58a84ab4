#!/bin/sh
# Starts the Vorda AR App Configurator in the operator's workspace.
#
# The program finds adb, ffmpeg and blob2bmp in ../Tools beside the folder it is started in,
# so the workspace (~/VordaAR, or $VORDA_WORKSPACE) holds
#   Tools/platform-tools/adb -> the system's adb
#   Tools/ffmpeg             -> the system's ffmpeg
#   Tools/blob2bmp           -> this package's blob2bmp
#   work/                    the program's working folder
# Only what is missing is made, at every start: anything already there (a file, the
# operator's own platform-tools folder, a link of their own, even one that points nowhere)
# is theirs and stays. A system tool that cannot be found gets no link; the program then
# names the missing tool itself when it needs it.
set -eu

name=vorda-configurator
self=$(readlink -f "$0")
libdir=$(cd "$(dirname "$self")/../lib/$name" && pwd -P)

if [ -n "${VORDA_WORKSPACE:-}" ]; then
  workspace=$VORDA_WORKSPACE
elif [ -n "${HOME:-}" ]; then
  workspace=$HOME/VordaAR
else
  echo "$name: HOME is not set; set VORDA_WORKSPACE to the folder to work in" >&2
  exit 1
fi

made=""
note() { made="${made:+$made, }$1"; }

# A folder under the workspace, made when nothing is there; fails when something else is.
folder() {
  if [ ! -e "$workspace/$1" ] && [ ! -L "$workspace/$1" ]; then
    mkdir -p "$workspace/$1"
    note "$1/"
  fi
  [ -d "$workspace/$1" ]
}

# A link at $1 (under the workspace) to $2, unless something is there already.
link() {
  if [ ! -e "$workspace/$1" ] && [ ! -L "$workspace/$1" ]; then
    ln -s "$2" "$workspace/$1"
    note "$1 -> $2"
  fi
}

# Where the system keeps tool $1: on PATH, else in /usr/bin (a desktop session's PATH may be
# short). A shell function or alias of that name is no program.
system_tool() {
  found=$(PATH="${PATH:+$PATH:}/usr/bin" command -v "$1" 2>/dev/null) || return 1
  case "$found" in
    /*) printf '%s\n' "$found" ;;
    *) return 1 ;;
  esac
}

if ! folder work; then
  echo "$name: $workspace/work is not a folder; move it away to start the program" >&2
  exit 1
fi
if folder Tools; then
  if adb=$(system_tool adb); then
    # The operator's own platform-tools folder (or a file in its place) is left as it is.
    if folder Tools/platform-tools; then link Tools/platform-tools/adb "$adb"; fi
  fi
  if ffmpeg=$(system_tool ffmpeg); then link Tools/ffmpeg "$ffmpeg"; fi
  link Tools/blob2bmp "$libdir/blob2bmp"
fi

if [ -n "$made" ]; then
  echo "$name: made in the workspace $workspace: $made" >&2
fi

cd "$workspace/work"
exec "$libdir/$name" "$@"
