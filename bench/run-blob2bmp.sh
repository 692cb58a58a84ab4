#!/usr/bin/env bash
# Times blob2bmp against ffmpeg writing the same 300 JPEG frames (1280x720) as BMP files.
# Builds a Release build in build/bench, works in a temporary folder on tmpfs (/dev/shm)
# when there is one, and removes the folder afterwards.
# Extra arguments go to the benchmark (e.g. --runs 9, --frames 600, --width 1920 --height 1080,
# --stream, --yuv-stream). Under taskset (taskset -c 0,1 bench/run-blob2bmp.sh --yuv-stream)
# blob2bmp sizes its decoder pool for the cores it is given.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

ffmpeg_path="$(command -v ffmpeg)" || { echo "run-blob2bmp.sh: ffmpeg not found" >&2; exit 1; }

echo "== Building (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target blob2bmp blob2bmp_bench

# Output on a RAM disk measures the tools rather than the disk.
parent="${TMPDIR:-/tmp}"
if [[ -d /dev/shm && -w /dev/shm ]]; then parent=/dev/shm; fi
WS="$(mktemp -d "$parent/vorda-blob2bmp-bench-XXXXXX")"
trap 'rm -rf "$WS"' EXIT

echo "== $(nproc) usable cores, $("$ffmpeg_path" -version | sed -n 1p)"
"$ROOT/build/bench/bench/blob2bmp_bench" --blob2bmp "$ROOT/build/bench/tools/blob2bmp" \
  --ffmpeg "$ffmpeg_path" --work "$WS" "$@"
