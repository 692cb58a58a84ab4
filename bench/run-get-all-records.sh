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

# shellcheck source=scripts/simulated-device.sh
source "$ROOT/scripts/simulated-device.sh"

# shellcheck source=bench/device-run.sh
source "$ROOT/bench/device-run.sh"

run_count() {
  local count="$1"
  WS="$(mktemp -d "${TMPDIR:-/tmp}/vorda-get-all-bench-XXXXXX")"
  mkdir -p "$WS/Tools/platform-tools" "$WS/work"
  ln -s "$adb_path" "$WS/Tools/platform-tools/adb"

  echo "== $count recordings: starting the simulated device"
  if ! sim_start "$simulator" "$WS/device" "$WS/device.log" "$WS/adb-home" \
    --seed-records "$count"; then
    echo "run-get-all-records.sh: $SIM_ERROR" >&2
    tail -n 5 "$WS/device.log" >&2 2>/dev/null || true
    exit 1
  fi

  echo "== $count recordings: get_all_records_bench, $PRESSES presses ($(nproc) cores," \
    "adb server on port $SIM_ADB_PORT, device at $SIM_SERIAL)"
  (
    cd "$WS/work"
    ANDROID_ADB_SERVER_PORT="$SIM_ADB_PORT" \
      xvfb-run -a -s "-screen 0 1280x1024x24" "$bench_program" --records "$count" \
      --presses "$PRESSES"
  )
  stop_run
}

for count in "${COUNTS[@]}"; do
  run_count "$count"
done
