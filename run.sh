#!/usr/bin/env bash
# Builds the configurator (Release) and starts it from workspace/work.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
ROOT="$(pwd -P)"

# Fail fast when there is no graphical session.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "vorda-configurator: no display found; run it from a graphical session (or set DISPLAY)" >&2
  exit 1
fi

echo "== Checking dependencies"
scripts/install-deps.sh run

echo "== Building (Release, build/release)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"

echo "== Preparing workspace"
WS="$ROOT/workspace"
mkdir -p "$WS/Tools/platform-tools" "$WS/work"

adb_path="$(command -v adb)" || { echo "run.sh: adb not found" >&2; exit 1; }
ffmpeg_path="$(command -v ffmpeg)" || { echo "run.sh: ffmpeg not found" >&2; exit 1; }
ln -sfn "$adb_path" "$WS/Tools/platform-tools/adb"
ln -sfn "$ffmpeg_path" "$WS/Tools/ffmpeg"
if [[ -f "$ROOT/build/release/tools/blob2bmp" ]]; then
  ln -sfn "$ROOT/build/release/tools/blob2bmp" "$WS/Tools/blob2bmp"
fi

echo "== Starting vorda-configurator"
cd "$WS/work"
exec "$ROOT/build/release/src/vorda-configurator"
