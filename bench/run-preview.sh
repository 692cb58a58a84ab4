#!/usr/bin/env bash
# The preview of a recording, measured where the operator feels it:
#
#   a. a slider move to its picture: REQUESTS random frames of a 20-s 1920x1080 recording (600
#      frames in two video parts, the simulated device's pictures, as run-record-film.sh makes
#      them), each asked of the preview's decoder for a 960x540 box and waited for: the time
#      from the request to the picture, median and worst;
#   b. listing a 10-minute recording's frames when its record is chosen: 18,000 frames of those
#      pictures in three interleaved parts (6 GB as sparse files: their tables and length fields
#      are written, the frames' data left as holes, since listing never reads it), median of
#      RUNS listings;
#   c. memory while scrubbing a 3.6 GB merged blob (10,800 frames of those pictures, 6 minutes,
#      written whole): the peak resident size after the listing and after REQUESTS random
#      requests, and the time from request to picture there.
#
# Builds a Release build in build/bench and works in a temporary folder (TMPDIR or /tmp, which
# must have 3.7 GB free), removed afterwards.
#
#   bench/run-preview.sh                    # 200 requests, 5 listings
#   bench/run-preview.sh --requests 500 --runs 9
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

REQUESTS=200
RUNS=5
usage() {
  echo "usage: $0 [--requests 200] [--runs 5]" >&2
  exit 2
}
while [[ $# -gt 0 ]]; do
  [[ $# -ge 2 ]] || usage
  case "$1" in
    --requests) REQUESTS="$2" ;;
    --runs) RUNS="$2" ;;
    *) usage ;;
  esac
  shift 2
done
number='^[1-9][0-9]{0,5}$'
[[ "$REQUESTS" =~ $number && "$RUNS" =~ $number ]] || usage

echo "== Building (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target film_bench_parts preview_bench
PARTS_WRITER="$ROOT/build/bench/bench/film_bench_parts"
PREVIEW="$ROOT/build/bench/bench/preview_bench"

WS="$(mktemp -d "${TMPDIR:-/tmp}/vorda-preview-XXXXXX")"
trap 'rm -rf "$WS"' EXIT
mkdir "$WS/film" "$WS/long" "$WS/merged"

echo "== a. Slider move to picture: $REQUESTS random frames of 600, 1920x1080, box 960x540"
"$PARTS_WRITER" "$WS/film" 600 1920x1080 2
"$PREVIEW" scrub "$REQUESTS" 960x540 17 \
  "$WS/film/part0.blob" "$WS/film/part0.supp" "$WS/film/part1.blob" "$WS/film/part1.supp"

echo "== b. Listing a 10-minute recording: 18000 frames in 3 parts, $RUNS runs"
"$PREVIEW" lengthen "$WS/long" 18000 3 lengths "$WS/film/part0.blob" "$WS/film/part0.supp"
echo "parts: $(du -ch --apparent-size "$WS"/long/*.blob | tail -1 | cut -f1) apparent," \
  "$(du -ch "$WS"/long/*.blob | tail -1 | cut -f1) on disk"
"$PREVIEW" list "$RUNS" "$WS/long/part0.blob" "$WS/long/part0.supp" \
  "$WS/long/part1.blob" "$WS/long/part1.supp" "$WS/long/part2.blob" "$WS/long/part2.supp"
rm -rf "$WS/long"

echo "== c. Memory while scrubbing a merged blob of 10800 frames, 1920x1080"
"$PREVIEW" lengthen "$WS/merged" 10800 1 data "$WS/film/part0.blob" "$WS/film/part0.supp"
echo "blob: $(du -h "$WS/merged/part0.blob" | cut -f1)"
"$PREVIEW" scrub "$REQUESTS" 960x540 29 "$WS/merged/part0.blob" "$WS/merged/part0.supp"
