#!/usr/bin/env bash
# Fills the box "Recordings" with 5,000 recordings in ./data and times it.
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
cmake --build build/bench --target recordings_list_bench
bench_program="$(find "$ROOT/build/bench" -type f -name recordings_list_bench -perm -u+x | head -n1)"
if [[ -z "$bench_program" ]]; then
  echo "run-recordings-list.sh: recordings_list_bench was not built (is add_subdirectory(bench) on?)" >&2
  exit 1
fi

WS="$(mktemp -d "${TMPDIR:-/tmp}/vorda-bench-XXXXXX")"
trap 'rm -rf "$WS"' EXIT
mkdir -p "$WS/work/data"

echo "== Writing $RECORDS record descriptions to $WS/work/data, every second one's files too"
# One awk process instead of thousands of shell redirections; each description is what the
# device writes for a recording, naming its own sensor files; every second recording has
# them here (put there by hand: the store knows them as unknown, which the list counts).
awk -v n="$RECORDS" -v dir="$WS/work/data" 'BEGIN {
  split("acc mag gyr cam", kind, " ")
  split("AccelerometerDataFile MagneticFieldDataFile GyroscopeDataFile CameraDataFile", key, " ")
  for (i = 1; i <= n; ++i) {
    f = dir "/log" i ".log"
    base = "/storage/emulated/0/VordaARApp/rec" i
    printf "Name Recording %d\n", i > f
    printf "Date 2024-05-%02d 10:%02d:%02d\n", 1 + i % 28, i % 60, (i * 7) % 60 > f
    for (k = 1; k <= 4; ++k) {
      printf "%s %s/%s%d.bin\n", key[k], base, kind[k], i > f
      if (i % 2 == 0) {
        g = dir "/" kind[k] i ".bin"
        printf "sensor lines of %d\n", i > g
        close(g)
      }
    }
    close(f)
  }
}'
echo "   $(find "$WS/work/data" -name 'log*.log' | wc -l) files, $(du -sh "$WS/work/data" | cut -f1)"

echo "== Running recordings_list_bench ($(nproc) cores) in $WS/work"
cd "$WS/work"
xvfb-run -a -s "-screen 0 1280x1024x24" "$bench_program" "$@"
