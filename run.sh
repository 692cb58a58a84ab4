#!/usr/bin/env bash
# Builds the configurator (Release) and starts it from workspace/work.
# With no Android device attached it starts against a simulated device instead (see README).
#
#   ./run.sh                            # the sample recordings on the simulated device
#   ./run.sh --long-recording SECONDS   # and one recording as long as a real one (1..3600 s)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
ROOT="$(pwd -P)"

usage() {
  echo "usage: $0 [--long-recording SECONDS]" >&2
  echo "  --long-recording SECONDS  with no device attached, the simulated device also holds" >&2
  echo "                            a recording of SECONDS (1..3600) at 30 frames of 1920x1080" >&2
  echo "                            a second, next to the samples" >&2
  exit 2
}
long_seconds=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --long-recording)
      # The simulator's own limits, checked here so that a typo ends the run before the build.
      if [[ $# -lt 2 || ! "$2" =~ ^[1-9][0-9]{0,3}$ ]] || (($2 > 3600)); then usage; fi
      long_seconds="$2"
      shift 2
      ;;
    *) usage ;;
  esac
done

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
  if [[ -n "$long_seconds" ]]; then
    echo "run.sh: a device is attached, so the program uses it; --long-recording applies to the" \
      "simulated device only"
  fi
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

sim_options=(--seed)
recordings="sample recordings"
if [[ -n "$long_seconds" ]]; then
  # Numbered after the three samples: log4.log.
  sim_options+=(--seed-long "$long_seconds")
  # Writing it takes about a second per 30 s of recording here; three times that is allowed.
  SIM_START_SECONDS=$((60 + long_seconds / 10))
  recordings+=" and a recording of $long_seconds s (log4.log)"
  echo "== Writing a recording of $long_seconds s on the simulated device"
fi
if ! sim_start "$ROOT/build/release/tools/vorda-device-sim" "$WS/simulated-device" \
  "$WS/simulated-device.log" "$WS/simulated-adb" "${sim_options[@]}"; then
  echo "run.sh: no Android device attached and the simulated device could not be used: $SIM_ERROR" >&2
  exit 1
fi

echo "run.sh: no Android device attached; using the simulated device at $SIM_SERIAL with" \
  "$recordings (workspace/simulated-device); it stops when the program ends"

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
