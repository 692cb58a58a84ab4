#!/usr/bin/env bash
# Times the chosen record's details (the lines under the record chooser) on a ten-minute
# recording: 18,000 frames in 3 video parts with interleaved indexes, 30 to the second. The
# details read the frame tables and each frame's length field, and the first frame's JPEG
# header; the pictures' size matters only for the bytes on disk, so they are small by default.
# Builds a Release build in build/bench, writes the parts in a temporary folder (tmpfs when
# /dev/shm is there) and removes it afterwards.
#
#   bench/run-record-summary.sh                       # 18000 frames, 3 parts, 320x240, 3 runs
#   bench/run-record-summary.sh --frames 36000 --parts 4 --size 1280x720 --runs 5
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

FRAMES=18000
PARTS=3
SIZE=320x240
RUNS=3
usage() {
  echo "usage: $0 [--frames 18000] [--parts 3] [--size 320x240] [--runs 3]" >&2
  exit 2
}
while [[ $# -gt 0 ]]; do
  [[ $# -ge 2 ]] || usage
  case "$1" in
    --frames) FRAMES="$2" ;;
    --parts)  PARTS="$2" ;;
    --size)   SIZE="$2" ;;
    --runs)   RUNS="$2" ;;
    *) usage ;;
  esac
  shift 2
done
number='^[1-9][0-9]{0,6}$'
[[ "$FRAMES" =~ $number && "$PARTS" =~ $number && "$RUNS" =~ $number &&
   "$SIZE" =~ ^[1-9][0-9]{0,3}x[1-9][0-9]{0,3}$ ]] || usage

echo "== Building (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j2 --target film_bench_parts record_summary_bench
PARTS_WRITER="$ROOT/build/bench/bench/film_bench_parts"
SUMMARY="$ROOT/build/bench/bench/record_summary_bench"

parent="${TMPDIR:-/tmp}"
[[ -d /dev/shm && -w /dev/shm ]] && parent=/dev/shm
WS="$(mktemp -d "$parent/vorda-record-summary-XXXXXX")"
trap 'rm -rf "$WS"' EXIT

echo "== Writing $FRAMES frames of $SIZE in $PARTS parts"
"$PARTS_WRITER" "$WS" "$FRAMES" "$SIZE" "$PARTS"
du -sh "$WS" | awk '{ print "   on disk: " $1 }'

echo "== The record's details, $RUNS runs"
"$SUMMARY" "$WS" "$PARTS" "$RUNS"
