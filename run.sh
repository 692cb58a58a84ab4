#!/usr/bin/env bash
# Builds the configurator (Release) and starts it from workspace/work.
# With no Android device attached it starts against a simulated device instead (see README).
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
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=OFF >/dev/null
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

APP="$ROOT/build/release/src/vorda-configurator"

# A device on the user's own adb server always wins: the simulator is only a stand-in.
# The output is taken whole first, so that grep stopping early cannot fail the pipeline.
attached="$(adb devices 2>/dev/null || true)"
if grep -q $'\tdevice$' <<<"$attached"; then
  echo "== Starting vorda-configurator"
  cd "$WS/work"
  exec "$APP"
fi

# --- No device: the simulated one, on an adb server of its own (scripts/simulated-device.sh) ---
# shellcheck source=scripts/simulated-device.sh
source "$ROOT/scripts/simulated-device.sh"
app_pid=""

# Ctrl-C or SIGTERM to run.sh: end the program too (it ignores SIGINT, having been started in
# the background), then the EXIT trap takes the server and the simulator down.
# shellcheck disable=SC2317  # called from the traps only
on_signal() {
  if [[ -n "$app_pid" ]]; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  exit "$1"
}
trap sim_stop EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

if ! sim_start "$ROOT/build/release/tools/vorda-device-sim" "$WS/simulated-device" \
  "$WS/simulated-device.log" "$WS/simulated-adb" --seed; then
  echo "run.sh: no Android device attached and the simulated device could not be used: $SIM_ERROR" >&2
  exit 1
fi

echo "run.sh: no Android device attached; using the simulated device at $SIM_SERIAL with sample" \
  "recordings (workspace/simulated-device); it stops when the program ends"

echo "== Starting vorda-configurator"
cd "$WS/work"
# Only the server port is handed on: the program keeps the user's HOME, with which it opens
# documents in the desktop's applications. Not exec'd, so that the traps still run at its end.
export ANDROID_ADB_SERVER_PORT="$SIM_ADB_PORT"
"$APP" &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=""
exit "$status"
