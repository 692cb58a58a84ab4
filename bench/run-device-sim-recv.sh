#!/usr/bin/env bash
# vorda-device-sim's peak memory while it sends a large file (sync RECV) to clients that
# acknowledge its packets never, slowly or at once. Builds a Release build in build/bench,
# writes the file to a temporary folder and removes it afterwards.
# Extra arguments go to the benchmark (--size-mib 512, --clients 2, --pulls 2,
# --hold-seconds 3, or --simulator PATH to measure another build of the simulator).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

echo "== Building (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target vorda-device-sim device_sim_recv_bench

WS="$(mktemp -d "${TMPDIR:-/tmp}/vorda-device-sim-recv-XXXXXX")"
trap 'rm -rf "$WS"' EXIT

echo "== $(nproc) cores, $(uname -sr)"
"$ROOT/build/bench/bench/device_sim_recv_bench" \
  --simulator "$ROOT/build/bench/tools/vorda-device-sim" --work "$WS" "$@"
