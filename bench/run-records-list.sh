#!/usr/bin/env bash
# Times start-up and "Update List" with 5,000 record descriptions in ./data.
# Builds a Release build in build/bench, fills a temporary working folder, runs the
# benchmark under a virtual display and removes the folder again.
# Extra arguments go to the benchmark (e.g. --presses 50).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"
RECORDS=5000

echo "== Building (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target records_list_bench
bench_program="$(find "$ROOT/build/bench" -type f -name records_list_bench -perm -u+x | head -n1)"
if [[ -z "$bench_program" ]]; then
  echo "run-records-list.sh: records_list_bench was not built (is add_subdirectory(bench) on?)" >&2
  exit 1
fi

WS="$(mktemp -d "${TMPDIR:-/tmp}/vorda-bench-XXXXXX")"
trap 'rm -rf "$WS"' EXIT
mkdir -p "$WS/work/data"

echo "== Writing $RECORDS record descriptions to $WS/work/data"
# One awk process instead of 5,000 shell redirections; each file is what the device writes
# for a recording: a name, a date and the data files that belong to it.
awk -v n="$RECORDS" -v dir="$WS/work/data" 'BEGIN {
  for (i = 1; i <= n; ++i) {
    f = dir "/log" i ".log"
    base = "/storage/emulated/0/VordaARApp/rec" i
    printf "Name Recording %d\n", i > f
    printf "Date 2024-05-%02d 10:%02d:%02d\n", 1 + i % 28, i % 60, (i * 7) % 60 > f
    printf "AccelerometerDataFile %s/acc.bin\n", base > f
    printf "MagneticFieldDataFile %s/mag.bin\n", base > f
    printf "GyroscopeDataFile %s/gyr.bin\n", base > f
    printf "CameraDataFile %s/cam.bin\n", base > f
    close(f)
  }
}'
echo "   $(find "$WS/work/data" -name 'log*.log' | wc -l) files, $(du -sh "$WS/work/data" | cut -f1)"

echo "== Running records_list_bench ($(nproc) cores) in $WS/work"
cd "$WS/work"
xvfb-run -a -s "-screen 0 1280x1024x24" "$bench_program" "$@"
