#!/usr/bin/env bash
# Times "Get All Records From Device" against the simulated device, through the real adb.
# Builds a Release build in build/bench; then for each count of recordings: a temporary
# workspace (the working folder beside Tools/platform-tools/adb, which links to the real adb),
# the simulator seeded with that many recordings, an adb server of its own on a free port, and
# the benchmark under a virtual display. The server and the simulator are stopped and the
# workspace removed afterwards, whether the run passed or not. The user's adb server (5037)
# is never touched.
#
#   bench/run-get-all-records.sh                     # 10 and 200 recordings, 5 presses each
#   bench/run-get-all-records.sh 10 200 1000
#   PRESSES=9 bench/run-get-all-records.sh 200
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

COUNTS=("$@")
[[ ${#COUNTS[@]} -gt 0 ]] || COUNTS=(10 200)
PRESSES="${PRESSES:-5}"
for count in "${COUNTS[@]}"; do
  [[ "$count" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [COUNT...]  (PRESSES=N in the environment)" >&2; exit 2; }
done

adb_path="$(command -v adb)" || { echo "run-get-all-records.sh: adb not found" >&2; exit 1; }

echo "== Building (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target get_all_records_bench vorda-device-sim
bench_program="$ROOT/build/bench/bench/get_all_records_bench"
simulator="$ROOT/build/bench/tools/vorda-device-sim"
for program in "$bench_program" "$simulator"; do
  [[ -x "$program" ]] || { echo "run-get-all-records.sh: $program was not built" >&2; exit 1; }
done

# State of the run in progress, for the trap.
WS=""
sim_pid=""
adb_port=""

private_adb() {
  ANDROID_ADB_SERVER_PORT="$adb_port" HOME="$WS/adb-home" TMPDIR="$WS/adb-home" "$adb_path" "$@"
}

# shellcheck disable=SC2317  # called from the trap and between runs
stop_run() {
  if [[ -n "$adb_port" ]]; then
    private_adb kill-server >/dev/null 2>&1 || true
    adb_port=""
  fi
  if [[ -n "$sim_pid" ]]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
  if [[ -n "$WS" ]]; then
    rm -rf "$WS"
    WS=""
  fi
}
trap stop_run EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "run-get-all-records.sh: $*" >&2
  [[ -n "$WS" && -f "$WS/device.log" ]] && tail -n 5 "$WS/device.log" >&2
  exit 1
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

run_count() {
  local count="$1"
  WS="$(mktemp -d "${TMPDIR:-/tmp}/vorda-get-all-bench-XXXXXX")"
  mkdir -p "$WS/Tools/platform-tools" "$WS/work" "$WS/device" "$WS/adb-home"
  ln -s "$adb_path" "$WS/Tools/platform-tools/adb"

  echo "== $count recordings: starting the simulated device"
  # --exit-with-parent: should this script be killed outright, the simulator still goes away.
  "$simulator" --storage "$WS/device" --seed-records "$count" --port 0 --exit-with-parent \
    --log "$WS/device.log" >"$WS/sim.out" 2>"$WS/sim.err" &
  sim_pid=$!
  local sim_port=""
  for _ in $(seq 600); do
    sim_port="$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$WS/sim.out")"
    [[ -n "$sim_port" ]] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      wait "$sim_pid" 2>/dev/null || true
      sim_pid=""
      fail "the simulator did not start ($(tail -n 1 "$WS/sim.err"))"
    fi
    sleep 0.1
  done
  [[ -n "$sim_port" ]] || fail "the simulator did not report its port within 60 s"

  # A port nothing answers on, so that no other adb server (whose kill-server this script
  # would send) is taken for ours; never the default 5037.
  local candidate
  for _ in $(seq 50); do
    candidate=$((20000 + RANDOM % 10000))
    if ! port_in_use "$candidate"; then
      adb_port="$candidate"
      break
    fi
  done
  [[ -n "$adb_port" ]] || fail "no free port found for a private adb server"
  private_adb start-server >"$WS/adb-start.out" 2>&1 ||
    fail "the private adb server did not start on port $adb_port"

  local serial="127.0.0.1:$sim_port" said
  said="$(private_adb connect "$serial" 2>&1 || true)"
  for _ in $(seq 50); do
    grep -q "^$serial"$'\tdevice$' <<<"$(private_adb devices 2>/dev/null || true)" && break
    sleep 0.1
  done
  grep -q "^$serial"$'\tdevice$' <<<"$(private_adb devices 2>/dev/null || true)" ||
    fail "adb could not connect to the simulator at $serial (${said//$'\n'/ })"

  echo "== $count recordings: get_all_records_bench, $PRESSES presses ($(nproc) cores," \
    "adb server on port $adb_port, device at $serial)"
  (
    cd "$WS/work"
    ANDROID_ADB_SERVER_PORT="$adb_port" \
      xvfb-run -a -s "-screen 0 1280x1024x24" "$bench_program" --records "$count" \
      --presses "$PRESSES"
  )
  stop_run
}

for count in "${COUNTS[@]}"; do
  run_count "$count"
done
