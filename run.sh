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

APP="$ROOT/build/release/src/vorda-configurator"

# A device on the user's own adb server always wins: the simulator is only a stand-in.
# The output is taken whole first, so that grep stopping early cannot fail the pipeline.
attached="$(adb devices 2>/dev/null || true)"
if grep -q $'\tdevice$' <<<"$attached"; then
  echo "== Starting vorda-configurator"
  cd "$WS/work"
  exec "$APP"
fi

# --- No device: the simulated one, on an adb server of our own ------------------------------
# The private server keeps the simulator away from the user's adb server (and from its
# devices), and its key and logs away from the user's ~/.android and /tmp.
SIM_STORAGE="$WS/simulated-device"
SIM_LOG="$WS/simulated-device.log"
PRIVATE="$WS/simulated-adb"
mkdir -p "$PRIVATE"

sim_pid=""
adb_port=""
app_pid=""

private_adb() {
  ANDROID_ADB_SERVER_PORT="$adb_port" HOME="$PRIVATE" TMPDIR="$PRIVATE" adb "$@"
}

# shellcheck disable=SC2317  # called from the traps only
cleanup() {
  if [[ -n "$adb_port" ]]; then
    private_adb kill-server >/dev/null 2>&1 || true
  fi
  if [[ -n "$sim_pid" ]]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}

# Ctrl-C or SIGTERM to run.sh: end the program too (it ignores SIGINT, having been started in
# the background), then the EXIT trap takes the server and the simulator down.
# shellcheck disable=SC2317
on_signal() {
  if [[ -n "$app_pid" ]]; then
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  exit "$1"
}
trap cleanup EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

fail() {
  echo "run.sh: no Android device attached and the simulated device could not be used: $*" >&2
  exit 1
}

# --exit-with-parent: should this script be killed outright, the simulator still goes away.
"$ROOT/build/release/tools/vorda-device-sim" --seed --port 0 --exit-with-parent \
  --storage "$SIM_STORAGE" --log "$SIM_LOG" >"$PRIVATE/sim.out" 2>"$PRIVATE/sim.err" &
sim_pid=$!

# It prints "port N" once it listens, after writing the sample recordings.
sim_port=""
for _ in $(seq 300); do
  sim_port="$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$PRIVATE/sim.out")"
  [[ -n "$sim_port" ]] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
    fail "the simulator did not start ($(tail -n 1 "$PRIVATE/sim.err"))"
  fi
  sleep 0.1
done
[[ -n "$sim_port" ]] || fail "the simulator did not report its port within 30 s"

# A free port for the server: one that nothing answers on. A port where another adb server
# answers must not be taken, since its server would then be killed on the way out.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for _ in $(seq 50); do
  candidate=$((20000 + RANDOM % 10000))
  if ! port_in_use "$candidate"; then
    adb_port="$candidate"
    break
  fi
done
[[ -n "$adb_port" ]] || fail "no free port found for a private adb server"

private_adb start-server >"$PRIVATE/adb-start.out" 2>&1 ||
  fail "the private adb server did not start on port $adb_port"

serial="127.0.0.1:$sim_port"
connect_said="$(private_adb connect "$serial" 2>&1 || true)"
# The transport may still be coming up right after the connect.
for _ in $(seq 50); do
  grep -q "^$serial"$'\tdevice$' <<<"$(private_adb devices 2>/dev/null || true)" && break
  sleep 0.1
done
grep -q "^$serial"$'\tdevice$' <<<"$(private_adb devices 2>/dev/null || true)" ||
  fail "adb could not connect to the simulator at $serial (${connect_said//$'\n'/ })"

echo "run.sh: no Android device attached; using the simulated device at $serial with sample" \
  "recordings (workspace/simulated-device); it stops when the program ends"

echo "== Starting vorda-configurator"
cd "$WS/work"
# Only the server port is handed on: the program keeps the user's HOME, with which it opens
# documents in the desktop's applications. Not exec'd, so that the traps still run at its end.
export ANDROID_ADB_SERVER_PORT="$adb_port"
"$APP" &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=""
exit "$status"
