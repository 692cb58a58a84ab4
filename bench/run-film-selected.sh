#!/usr/bin/env bash
# "Film Selected" over several long recordings against the one-press films made one by one, in
# the real window, the parts fetched from the simulated device in both:
#
#   a. "Convert Record to MPEG" for each recording in turn (chosen, pressed, waited for);
#   b. every recording's row selected in the box "Recordings", one press of "Film Selected".
#
# Each from a fresh working folder (nothing fetched yet), the runs taking turns at going first
# (a b, b a, …). For each: the film steps' wall time (a: the five presses added up) and CPU time
# (the program and the tools it started), the ratio b / a, the largest resident memory of the
# program and its tools together (sampled every 0.2 s), and the frames of every film.
#
# Builds responsiveness_bench, blob2bmp, vorda-device-sim and long_recordings (Release,
# build/bench); the recordings are written into the simulator's storage folder beforehand, the
# simulator served on an adb server of its own, the program under a virtual display. Works in
# a temporary folder on tmpfs (/dev/shm) when it and the free memory hold the recordings twice,
# otherwise in $TMPDIR; the server, the simulator and the folder go afterwards.
#
#   bench/run-film-selected.sh                        # 5 recordings of 20 s, 1920x1080, 1 run
#   bench/run-film-selected.sh --runs 3
#   bench/run-film-selected.sh --recordings 3 --seconds 10 --size 1280x720
#   taskset -c 0,1 bench/run-film-selected.sh --runs 3    # on two cores
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

RUNS=1
COUNT=5
SECONDS_LONG=20
SIZE=1920x1080
usage() {
  echo "usage: $0 [--runs 1] [--recordings 5] [--seconds 20] [--size 1920x1080]" >&2
  exit 2
}
while [[ $# -gt 0 ]]; do
  [[ $# -ge 2 ]] || usage
  case "$1" in
    --runs) RUNS="$2" ;;
    --recordings) COUNT="$2" ;;
    --seconds) SECONDS_LONG="$2" ;;
    --size) SIZE="$2" ;;
    *) usage ;;
  esac
  shift 2
done
[[ "$RUNS" =~ ^[1-9][0-9]?$ && "$COUNT" =~ ^[1-9][0-9]?$ &&
   "$SECONDS_LONG" =~ ^[1-9][0-9]{0,3}$ && "$SIZE" =~ ^([1-9][0-9]{0,3})x([1-9][0-9]{0,3})$ ]] ||
  usage
WIDTH="${BASH_REMATCH[1]}"
HEIGHT="${BASH_REMATCH[2]}"
FRAMES=$((SECONDS_LONG * 30))

adb_path="$(command -v adb)" || { echo "run-film-selected.sh: adb not found" >&2; exit 1; }
ffmpeg_path="$(command -v ffmpeg)" ||
  { echo "run-film-selected.sh: ffmpeg not found" >&2; exit 1; }
FFPROBE="$(command -v ffprobe)" || { echo "run-film-selected.sh: ffprobe not found" >&2; exit 1; }

echo "== Building (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j2 --target responsiveness_bench blob2bmp vorda-device-sim \
  long_recordings
bench_program="$ROOT/build/bench/bench/responsiveness_bench"
simulator="$ROOT/build/bench/tools/vorda-device-sim"
blob2bmp="$ROOT/build/bench/tools/blob2bmp"
recordings_writer="$ROOT/build/bench/bench/long_recordings"
for program in "$bench_program" "$simulator" "$blob2bmp" "$recordings_writer"; do
  [[ -x "$program" ]] || { echo "run-film-selected.sh: $program was not built" >&2; exit 1; }
done

# shellcheck source=scripts/simulated-device.sh
source "$ROOT/scripts/simulated-device.sh"
# shellcheck source=bench/tree-memory.sh
source "$ROOT/bench/tree-memory.sh"
# shellcheck source=bench/work-folder.sh
source "$ROOT/bench/work-folder.sh"

# shellcheck source=bench/device-run.sh
source "$ROOT/bench/device-run.sh"

# At once: the recordings on the device and one route's copy of them in its working folder, with
# the films (the device's JPEG frames take about a sixth of a byte a pixel): half a byte a pixel
# leaves room to spare.
need_kib=$((COUNT * FRAMES * WIDTH * HEIGHT / 2 / 1024))
parent="$(bench_work_parent "$need_kib")"
WS="$(mktemp -d "$parent/vorda-film-selected-XXXXXX")"
free_kib="$(df -Pk "$WS" | awk 'NR == 2 { print $4 }')"
if ((free_kib < need_kib)); then
  echo "run-film-selected.sh: $((need_kib / 1024)) MiB needed in $WS," \
    "$((free_kib / 1024)) MiB free" >&2
  exit 1
fi
mkdir -p "$WS/Tools/platform-tools"
ln -s "$adb_path" "$WS/Tools/platform-tools/adb"
ln -s "$ffmpeg_path" "$WS/Tools/ffmpeg"
ln -s "$blob2bmp" "$WS/Tools/blob2bmp"

echo "== Machine: $(nproc) cores for this run (taskset: $(taskset -pc $$ | sed 's/.*: //')," \
  "$(getconf _NPROCESSORS_ONLN) online), $(uname -sr)," \
  "$(df --output=fstype "$WS" | tail -n1) ($parent)," \
  "$("$ffmpeg_path" -version | sed -n 's/^\(ffmpeg version [^ ]*\).*/\1/p')"
echo "== Load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== Writing $COUNT recordings of $SECONDS_LONG s ($FRAMES frames of $SIZE) on the device"
"$recordings_writer" "$WS/device" "$COUNT" "$SECONDS_LONG" "$SIZE"
echo "   $(du -sm "$WS/device" | cut -f1) MB on the device"

if ! sim_start "$simulator" "$WS/device" "$WS/device.log" "$WS/adb-home"; then
  echo "run-film-selected.sh: $SIM_ERROR" >&2
  tail -n 5 "$WS/device.log" >&2 2>/dev/null || true
  exit 1
fi

RECORDS=()
for ((n = 1; n <= COUNT; ++n)); do RECORDS+=("log$n.log"); done
record_arguments=()
for record in "${RECORDS[@]}"; do record_arguments+=(--record "$record"); done

# One route in a fresh working folder: the window's report goes to $WS/report-ROUTE-RUN, and
# "wall cpu longest peak_kib frames…" (the film steps added up) to standard output.
run_route() {
  local route="$1" run="$2" work="$WS/work-$1-$2" mode=--one-press status=0
  [[ "$route" == b ]] && mode=--film-selected
  mkdir "$work"
  rm -f "$WS/memory-peak"
  watch_tree_memory "$bench_program" "$WS/memory-peak" &
  local watcher=$!
  (
    cd "$work"
    ANDROID_ADB_SERVER_PORT="$SIM_ADB_PORT" \
      xvfb-run -a -s "-screen 0 1920x1200x24" "$bench_program" "${record_arguments[@]}" \
      "$mode" --figures "$WS/figures" --tool-log "$WS/tools-$route-$run.log" \
      >"$WS/report-$route-$run" 2>&1
  ) || status=$?
  wait "$watcher" || true
  if ((status != 0)); then
    echo "run-film-selected.sh: route $route, run $run failed; its report:" >&2
    cat "$WS/report-$route-$run" >&2
    tail -n 15 "$WS/tools-$route-$run.log" >&2 2>/dev/null || true
    exit 1
  fi
  local figures frames="" record film count
  # The film steps: "Convert Record to MPEG, logN.log" five times, or "Film Selected" once.
  figures="$(awk -F'\t' '$1 ~ /^Convert Record to MPEG/ || $1 == "Film Selected" {
      wall += $2; cpu += $3; if ($4 > longest) longest = $4; ++steps }
    END { printf "%.3f %.3f %.3f %d", wall, cpu, longest, steps }' "$WS/figures")"
  for record in "${RECORDS[@]}"; do
    film="$work/data/mpeg${record:3:-4}.mpeg"
    count=missing
    if [[ -f "$film" ]]; then
      count="$("$FFPROBE" -v error -select_streams v:0 -count_packets \
        -show_entries stream=nb_read_packets -of default=noprint_wrappers=1:nokey=1 "$film")"
    fi
    frames+=" $count"
  done
  # The box the batch ended with, to be seen in the summary.
  awk -F'\t' '$1 == "Film Selected" && $5 != "" { print $5 }' "$WS/figures" \
    >"$WS/message-$route-$run"
  echo "$figures $(cat "$WS/memory-peak" 2>/dev/null || echo 0)$frames"
  rm -rf "$work"
}

# KiB to MB (MiB, as ps counts), rounded.
megabytes() { awk '{ for (i = 1; i <= NF; ++i) printf "%.0f ", $i / 1024 }'; }

declare -A RESULT=()
for ((run = 1; run <= RUNS; ++run)); do
  order=(a b)
  ((run % 2 == 0)) && order=(b a)
  for route in "${order[@]}"; do
    echo "== Run $run of $RUNS, route $route, load $(cut -d' ' -f1-3 /proc/loadavg)"
    RESULT[$route-$run]="$(run_route "$route" "$run")"
    read -r wall cpu longest steps peak frames <<<"${RESULT[$route-$run]}"
    echo "   $steps film step(s): $wall s, CPU $cpu s, longest unanswered $longest s," \
      "memory $(megabytes <<<"$peak")MB; frames of each film: $frames"
    # The window's own report of the first run, step by step.
    ((run == 1)) && sed 's/^/   | /' "$WS/report-$route-$run"
  done
done
echo "== Load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- The summary ------------------------------------------------------------------------------

median() { tr ' ' '\n' | sort -g | awk 'NF { v[++n] = $1 }
  END { printf "%.3f", n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'; }
column() {  # column ROUTE FIELD: that field of every run
  local run values=""
  for ((run = 1; run <= RUNS; ++run)); do
    values+="$(cut -d' ' -f"$2" <<<"${RESULT[$1-$run]}") "
  done
  echo "$values"
}
all_frames_whole=yes
for key in "${!RESULT[@]}"; do
  read -ra fields <<<"${RESULT[$key]}"
  for count in "${fields[@]:5}"; do
    [[ "$count" == "$FRAMES" ]] || all_frames_whole=no
  done
done

echo
echo "$COUNT recordings of $FRAMES frames ($SIZE), $RUNS run(s), $(nproc) cores;" \
  "medians (wall, CPU user+sys of the program and its tools), seconds"
printf '%-44s %10s %10s %11s %10s   %s\n' "route" "wall" "CPU" "unanswered" "memory" \
  "wall of each run"
for route in a b; do
  label="a. $COUNT x Convert Record to MPEG, added up"
  [[ "$route" == b ]] && label="b. Film Selected over the $COUNT"
  peaks="$(column "$route" 5)"
  printf '%-44s %10s %10s %11s %10s   %s\n' "$label" "$(column "$route" 1 | median) s" \
    "$(column "$route" 2 | median) s" "$(column "$route" 3 | tr ' ' '\n' | sort -g | tail -n1) s" \
    "$(awk -v k="$(median <<<"$peaks")" 'BEGIN { printf "%.0f MB", k / 1024 }')" \
    "$(column "$route" 1)"
done
ratios=""
for ((run = 1; run <= RUNS; ++run)); do
  ratios+="$(awk -v a="$(cut -d' ' -f1 <<<"${RESULT[a-$run]}")" \
    -v b="$(cut -d' ' -f1 <<<"${RESULT[b-$run]}")" 'BEGIN { printf "%.3f ", b / a }')"
done
awk -v a="$(column a 1 | median)" -v b="$(column b 1 | median)" \
  -v ca="$(column a 2 | median)" -v cb="$(column b 2 | median)" -v runs="$ratios" 'BEGIN {
  printf "ratio b / a: %.3f of the medians (target at most 1.10), CPU %.3f; each run: %s\n",
    b / a, cb / ca, runs }'
echo "largest memory of each run, MB: a: $(column a 5 | megabytes) b: $(column b 5 | megabytes)"
echo "Film Selected ended with: \"$(cat "$WS/message-b-1")\""
if [[ "$all_frames_whole" == yes ]]; then
  echo "every film holds $FRAMES frames ($((2 * RUNS * COUNT)) films)"
else
  echo "NOT every film holds $FRAMES frames: see the runs above"
fi
