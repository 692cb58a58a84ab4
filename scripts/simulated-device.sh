# shellcheck shell=bash
# The simulated device on an adb server of its own, for run.sh and the benchmarks. Sourced:
#
#   source scripts/simulated-device.sh
#   trap sim_stop EXIT
#   sim_start SIMULATOR STORAGE LOG PRIVATE [simulator options...] || { echo "$SIM_ERROR"; exit 1; }
#   ANDROID_ADB_SERVER_PORT="$SIM_ADB_PORT" program...      # reaches the device at $SIM_SERIAL
#
# The private server keeps the simulator away from the user's adb server (and its devices), and
# its key and logs (HOME, TMPDIR) in PRIVATE rather than in the user's ~/.android and /tmp.
# The user's own server (port 5037) is never started, asked or stopped here.

SIM_PID=""
SIM_SERIAL=""
SIM_ADB_PORT=""
SIM_ERROR=""
SIM_PRIVATE=""
# How long the simulator may take to write its recordings before it listens; a long recording
# (--seed-long) takes about a second per 30 s of it, written to a disk.
SIM_START_SECONDS="${SIM_START_SECONDS:-60}"

# adb against the private server.
sim_adb() {
  ANDROID_ADB_SERVER_PORT="$SIM_ADB_PORT" HOME="$SIM_PRIVATE" TMPDIR="$SIM_PRIVATE" adb "$@"
}

# shellcheck disable=SC2034  # read by the script that sources this one
_sim_error() { SIM_ERROR="$*"; }

_sim_port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

_sim_attached() {
  grep -q "^$SIM_SERIAL"$'\tdevice$' <<<"$(sim_adb devices 2>/dev/null || true)"
}

sim_start() {
  local simulator="$1" storage="$2" log="$3"
  SIM_PRIVATE="$4"
  shift 4
  mkdir -p "$SIM_PRIVATE"

  # --exit-with-parent: should the calling script be killed outright, the simulator still goes.
  "$simulator" --storage "$storage" --log "$log" --port 0 --exit-with-parent "$@" \
    >"$SIM_PRIVATE/sim.out" 2>"$SIM_PRIVATE/sim.err" &
  SIM_PID=$!

  # It prints "port N" once it listens, after writing any sample recordings.
  local sim_port=""
  for _ in $(seq $((SIM_START_SECONDS * 10))); do
    sim_port="$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$SIM_PRIVATE/sim.out")"
    [[ -n "$sim_port" ]] && break
    if ! kill -0 "$SIM_PID" 2>/dev/null; then
      wait "$SIM_PID" 2>/dev/null || true
      SIM_PID=""
      _sim_error "the simulator did not start ($(tail -n 1 "$SIM_PRIVATE/sim.err"))"
      return 1
    fi
    sleep 0.1
  done
  [[ -n "$sim_port" ]] || { _sim_error "the simulator did not report its port within $SIM_START_SECONDS s"; return 1; }
  SIM_SERIAL="127.0.0.1:$sim_port"

  # A port nothing answers on: a port where another adb server answers must not be taken,
  # since that server would then be killed by sim_stop.
  local candidate
  for _ in $(seq 50); do
    candidate=$((20000 + RANDOM % 10000))
    if ! _sim_port_in_use "$candidate"; then
      SIM_ADB_PORT="$candidate"
      break
    fi
  done
  [[ -n "$SIM_ADB_PORT" ]] || { _sim_error "no free port found for a private adb server"; return 1; }
  sim_adb start-server >"$SIM_PRIVATE/adb-start.out" 2>&1 ||
    { _sim_error "the private adb server did not start on port $SIM_ADB_PORT"; return 1; }

  local said
  said="$(sim_adb connect "$SIM_SERIAL" 2>&1 || true)"
  # The transport may still be coming up right after the connect.
  for _ in $(seq 50); do
    _sim_attached && return 0
    sleep 0.1
  done
  _sim_error "adb could not connect to the simulator at $SIM_SERIAL (${said//$'\n'/ })"
  return 1
}

# Kills the private server and stops the simulator; safe to call more than once.
sim_stop() {
  if [[ -n "$SIM_ADB_PORT" ]]; then
    sim_adb kill-server >/dev/null 2>&1 || true
    SIM_ADB_PORT=""
  fi
  if [[ -n "$SIM_PID" ]]; then
    kill -TERM "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=""
  fi
}
