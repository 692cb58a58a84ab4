#!/usr/bin/env bash
# Times the preview in the real main window: a recording of FRAMES frames of SIZE in PARTS
# interleaved video parts (the simulated device's pictures, written by film_bench_parts) lies
# fetched in a working folder's data/; the benchmark chooses it, moves the slider to MOVES random
# frames and times each move until the picture box has painted that frame. Builds a Release
# build in build/bench, runs under xvfb-run on a 1920x1080 screen, removes the folder afterwards.
#
#   bench/run-preview-window.sh                       # 600 frames, 1920x1080, 2 parts, 200 moves
#   bench/run-preview-window.sh --frames 1800 --parts 3 --moves 500
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

FRAMES=600
SIZE=1920x1080
PARTS=2
MOVES=200
usage() {
  echo "usage: $0 [--frames 600] [--size 1920x1080] [--parts 2] [--moves 200]" >&2
  exit 2
}
while [[ $# -gt 0 ]]; do
  [[ $# -ge 2 ]] || usage
  case "$1" in
    --frames) FRAMES="$2" ;;
    --size)   SIZE="$2" ;;
    --parts)  PARTS="$2" ;;
    --moves)  MOVES="$2" ;;
    *) usage ;;
  esac
  shift 2
done
number='^[1-9][0-9]{0,6}$'
[[ "$FRAMES" =~ $number && "$PARTS" =~ $number && "$MOVES" =~ $number &&
   "$SIZE" =~ ^[1-9][0-9]{0,3}x[1-9][0-9]{0,3}$ ]] || usage

echo "== Building (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target preview_window_bench film_bench_parts
BENCH="$PWD/build/bench/bench/preview_window_bench"
PARTS_WRITER="$PWD/build/bench/bench/film_bench_parts"

WS="$(mktemp -d "${TMPDIR:-/tmp}/vorda-preview-window-XXXXXX")"
trap 'rm -rf "$WS"' EXIT
mkdir -p "$WS/work/data" "$WS/parts"
echo "== Writing $FRAMES frames of $SIZE in $PARTS video parts"
"$PARTS_WRITER" "$WS/parts" "$FRAMES" "$SIZE" "$PARTS"
{
  echo "RecordStart 2026-12-15T10:00:00"
  for ((k = 0; k < PARTS; ++k)); do
    mv "$WS/parts/part$k.blob" "$WS/work/data/video1_$k.blob"
    mv "$WS/parts/part$k.supp" "$WS/work/data/video1_$k.supp"
    echo "VideoBlobFile /sdcard/VordaARApp/rec1/video1_$k.blob"
    echo "SuppVideoDataFile /sdcard/VordaARApp/rec1/video1_$k.supp"
  done
} >"$WS/work/data/log1.log"

echo "== preview_window_bench ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
cd "$WS/work"
xvfb-run -a -s "-screen 0 1920x1080x24" "$BENCH" --record log1.log --moves "$MOVES"
