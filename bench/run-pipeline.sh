#!/usr/bin/env bash
# Times two tools joined by RunPipeline against the shell's own pipeline moving the same bytes
# (`head -c N /dev/zero | wc -c`). Builds a Release build in build/bench.
# Extra arguments go to the benchmark (e.g. --runs 9, --bytes 1073741824).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

echo "== Building (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target pipeline_bench

echo "== $(nproc) cores, $(uname -sr), pipe-max-size $(cat /proc/sys/fs/pipe-max-size)"
"$ROOT/build/bench/bench/pipeline_bench" "$@"
