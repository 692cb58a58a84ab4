#!/usr/bin/env bash
# The operator's path on one long recording, button by button, in the real window: how long
# each step takes and the longest stretch in which the window did not answer.
# Builds responsiveness_bench and blob2bmp of the tree measured, and vorda-device-sim of this
# tree (Release); then a temporary workspace (the working folder beside
# Tools/platform-tools/adb and Tools/ffmpeg, which link to the real tools, and Tools/blob2bmp,
# which links to the one built), the simulator seeded with one long recording, an adb server
# of its own on a free port, and the benchmark under a virtual display. The server and the
# simulator are stopped and the workspace removed afterwards, whether the run passed or not.
# The user's adb server (5037) is never touched.
#
#   bench/run-responsiveness.sh                          # this tree, build/bench, 20 s 1920x1080
#   bench/run-responsiveness.sh --seconds 60 --size 1280x720
#   bench/run-responsiveness.sh --source /tmp/vorda-landed --build /tmp/vorda-landed/build/bench
#   bench/run-responsiveness.sh --one-press --seconds 600    # "Convert Record to MPEG" alone
#
# --one-press takes the one-press film instead of the three steps, and reports the largest
# resident memory the program and the tools it started held together (sampled every 0.2 s).
# --source (or VORDA_SOURCE) names the source tree to build and measure, --build (or
# VORDA_BUILD) its build folder (default: build/bench in that tree). The device is always this
# tree's simulator, built in build/bench here, so that programs of different commits meet the
# same device and the same recording, and an older tree needs only the benchmark added. The
# workspace needs room for the recording three times over and every frame as a BMP (about
# 3.7 GB at the defaults); TMPDIR chooses where it goes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

usage() {
  echo "usage: $0 [--source DIR] [--build DIR] [--seconds N] [--size WxH] [--one-press]" >&2
  exit 2
}

SOURCE="${VORDA_SOURCE:-$ROOT}"
BUILD="${VORDA_BUILD:-}"
SECONDS_LONG=20
SIZE=1920x1080
ONE_PRESS=0
while [[ $# -gt 0 ]]; do
  if [[ "$1" == --one-press ]]; then
    ONE_PRESS=1
    shift
    continue
  fi
  [[ $# -ge 2 ]] || usage
  case "$1" in
    --source) SOURCE="$2" ;;
    --build) BUILD="$2" ;;
    --seconds) SECONDS_LONG="$2" ;;
    --size) SIZE="$2" ;;
    *) usage ;;
  esac
  shift 2
done
[[ "$SECONDS_LONG" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$SIZE" =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] || usage
WIDTH="${BASH_REMATCH[1]}"
HEIGHT="${BASH_REMATCH[2]}"
if [[ ! -f "$SOURCE/CMakeLists.txt" ]]; then
  echo "run-responsiveness.sh: no source tree at $SOURCE" >&2
  exit 2
fi
SOURCE="$(cd "$SOURCE" && pwd -P)"
BUILD="${BUILD:-$SOURCE/build/bench}"

adb_path="$(command -v adb)" || { echo "run-responsiveness.sh: adb not found" >&2; exit 1; }
ffmpeg_path="$(command -v ffmpeg)" ||
  { echo "run-responsiveness.sh: ffmpeg not found" >&2; exit 1; }

configure() {
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
    -DVORDA_BUILD_BENCH=ON >/dev/null
}
echo "== Building the simulator (Release, $ROOT/build/bench)"
configure "$ROOT" "$ROOT/build/bench"
cmake --build "$ROOT/build/bench" -j2 --target vorda-device-sim
echo "== Building the program measured (Release, $BUILD, from $SOURCE)"
configure "$SOURCE" "$BUILD"
cmake --build "$BUILD" -j2 --target responsiveness_bench blob2bmp
bench_program="$BUILD/bench/responsiveness_bench"
simulator="$ROOT/build/bench/tools/vorda-device-sim"
blob2bmp="$BUILD/tools/blob2bmp"
for program in "$bench_program" "$simulator" "$blob2bmp"; do
  [[ -x "$program" ]] || { echo "run-responsiveness.sh: $program was not built" >&2; exit 1; }
done

# shellcheck source=scripts/simulated-device.sh
source "$ROOT/scripts/simulated-device.sh"

# shellcheck source=bench/device-run.sh
source "$ROOT/bench/device-run.sh"

WS="$(mktemp -d "${TMPDIR:-/tmp}/vorda-responsiveness-XXXXXX")"
# Every frame as a BMP (3 bytes a pixel) and the recording on the device, in data/ and merged
# (well under a byte a pixel as JPEG): 4 bytes a pixel with room to spare.
needed_kb=$(( SECONDS_LONG * 30 * WIDTH * HEIGHT * 4 / 1024 ))
# The one press writes no frame files: the recording on the device, its parts in data/ and
# the film.
(( ONE_PRESS )) && needed_kb=$(( SECONDS_LONG * 30 * WIDTH * HEIGHT / 1024 ))
free_kb="$(df -Pk "$WS" | awk 'NR == 2 { print $4 }')"
if (( free_kb < needed_kb )); then
  echo "run-responsiveness.sh: $((needed_kb / 1024)) MB needed in $WS," \
    "$((free_kb / 1024)) MB free" >&2
  exit 1
fi
mkdir -p "$WS/Tools/platform-tools" "$WS/work"
ln -s "$adb_path" "$WS/Tools/platform-tools/adb"
ln -s "$ffmpeg_path" "$WS/Tools/ffmpeg"
ln -s "$blob2bmp" "$WS/Tools/blob2bmp"

echo "== Starting the simulated device with a recording of $SECONDS_LONG s, $SIZE"
if ! sim_start "$simulator" "$WS/device" "$WS/device.log" "$WS/adb-home" \
  --seed-long "$SECONDS_LONG" --seed-size "$SIZE"; then
  echo "run-responsiveness.sh: $SIM_ERROR" >&2
  tail -n 5 "$WS/device.log" >&2 2>/dev/null || true
  exit 1
fi

echo "== responsiveness_bench ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)," \
  "adb server on port $SIM_ADB_PORT, device at $SIM_SERIAL)"
path_arguments=()
(( ONE_PRESS )) && path_arguments=(--one-press)

# The resident memory of the benchmark and everything it started, summed, every 0.2 s.
# shellcheck source=bench/tree-memory.sh
source "$ROOT/bench/tree-memory.sh"

status=0
watch_tree_memory "$bench_program" "$WS/memory-peak" &
watcher=$!
(
  cd "$WS/work"
  ANDROID_ADB_SERVER_PORT="$SIM_ADB_PORT" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$bench_program" --record log1.log \
    --tool-log "$WS/tools.log" "${path_arguments[@]}"
) || status=$?
wait "$watcher" || true
if [[ -s "$WS/memory-peak" ]]; then
  echo "largest resident memory of the program and its tools together:" \
    "$(( $(cat "$WS/memory-peak") / 1024 )) MB"
fi
# The film must hold every frame of the recording (ffmpeg's packets: one a frame, read without
# decoding the film).
if (( status == 0 )); then
  for film in "$WS"/work/data/mpeg*.mpeg; do
    [[ -f "$film" ]] || continue
    echo "film $(basename "$film"): $(ffprobe -v error -select_streams v:0 -count_packets \
      -show_entries stream=nb_read_packets -of default=noprint_wrappers=1:nokey=1 "$film")" \
      "frames, $(( $(stat -c %s "$film") / 1000000 )) MB"
  done
fi
if (( status != 0 )); then
  echo "== the last lines the tools wrote:" >&2
  tail -n 15 "$WS/tools.log" >&2 2>/dev/null || true
fi
exit "$status"
