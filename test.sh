#!/usr/bin/env bash
# Builds a Debug build with sanitizers and runs every CTest test under a
# virtual display. Extra arguments go to ctest (e.g. ./test.sh -L unit).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

echo "== Checking dependencies"
scripts/install-deps.sh test

echo "== Configuring (Debug + sanitizers, build/test)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORDA_SANITIZE=ON >/dev/null

echo "== Building"
cmake --build build/test -j"$(nproc)"

echo "== Running tests"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
set +e
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build/test --output-on-failure -j"$(nproc)" "$@"
status=$?
set -e
exit "$status"
