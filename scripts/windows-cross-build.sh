#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 against the cached Windows libraries
# (scripts/windows-deps.sh builds them on first use).
#
# Usage: scripts/windows-cross-build.sh BUILD_DIR BUILD_TYPE TESTS [-DNAME=VALUE...]
#   TESTS ON builds the Windows tests too; CTest in BUILD_DIR then runs them under Wine.
#   Further -D settings go to CMake.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

build_dir="$1"
build_type="$2"
tests="$3"
shift 3

deps="$(scripts/windows-deps.sh)"
wx_prefix="$(sed -n 's/^WX_PREFIX=//p' <<<"$deps")"
jpeg_prefix="$(sed -n 's/^JPEG_PREFIX=//p' <<<"$deps")"

# Wine's 64-bit loader is not on PATH in Debian's packages.
wine="$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$' || true)"

# TurboJPEG's location is looked up afresh: a cache folder of another key may have replaced the
# one an existing build directory remembers.
cmake -S "$ROOT" -B "$build_dir" -G Ninja -UTURBOJPEG_LIBRARY -UTURBOJPEG_INCLUDE_DIR \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE="$build_type" \
  -DVORDA_BUILD_TESTS="$tests" -DVORDA_BUILD_BENCH=OFF \
  "-DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32;$wx_prefix;$jpeg_prefix" \
  -DwxWidgets_CONFIG_EXECUTABLE="$wx_prefix/bin/wx-config" \
  ${wine:+-DCMAKE_CROSSCOMPILING_EMULATOR="$wine"} "$@" >/dev/null
cmake --build "$build_dir" -j"${VORDA_JOBS:-$(nproc)}"
