#!/usr/bin/env bash
# Builds a Debug build with sanitizers (tests only; the benchmarks build their own) and runs
# every CTest test under a virtual display. Extra arguments go to that ctest (e.g. ./test.sh -L unit).
# Then builds only the merge and preview tests with ThreadSanitizer (build/tsan) and runs those
# with more than one thread, and the
# fuzz targets with clang (build/fuzz), each run briefly from its seeds. Then cross-builds the
# Windows programs and their tests (build/windows) and runs those under Wine. Last, writes the
# packages (./package.sh) and tries them on a fresh Debian tree and in a fresh Wine prefix.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

# Every stage's packages at once: a user who cannot install is told all that is missing before
# the first build starts, not after the Linux stages.
echo "== Checking dependencies"
scripts/install-deps.sh test windows-test package

echo "== Configuring (Debug + sanitizers, build/test)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORDA_SANITIZE=ON \
  -DVORDA_BUILD_BENCH=OFF >/dev/null

echo "== Building"
cmake --build build/test -j"$(nproc)"

echo "== Running tests"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
set +e
xvfb-run -a -s "-screen 0 1920x1600x24" \
  ctest --test-dir build/test --output-on-failure -j"$(nproc)" "$@"
status=$?
set -e

# ThreadSanitizer cannot share a build with AddressSanitizer; the merge tests, which run the
# merge on a worker thread as the window does, and the preview's decoder on its worker get a
# build of their own. It runs the cases
# with more than one thread (label "threads"); the others ran above.
echo "== Configuring (Debug + ThreadSanitizer, build/tsan)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORDA_SANITIZE=thread \
  -DVORDA_BUILD_BENCH=OFF >/dev/null

echo "== Building merge_tests and preview_tests (ThreadSanitizer)"
cmake --build build/tsan -j"$(nproc)" --target merge_tests preview_tests

echo "== Running merge and preview tests (ThreadSanitizer)"
set +e
ctest --test-dir build/tsan -L threads --output-on-failure -j"$(nproc)"
tsan_status=$?
set -e

# libFuzzer needs clang; the fuzz targets get a build of their own too. Each runs for a few
# seconds here (VORDA_FUZZ_SECONDS), enough to keep it building and catch what it finds at once.
echo "== Configuring (clang, fuzz targets, build/fuzz)"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DVORDA_FUZZ=ON >/dev/null

echo "== Building the fuzz targets"
cmake --build build/fuzz -j"$(nproc)" --target fuzz_targets

echo "== Running the fuzz targets"
set +e
ctest --test-dir build/fuzz -L fuzz --output-on-failure -j"$(nproc)"
fuzz_status=$?
set -e

# The Windows build: its libraries come from a cache outside the repository, built from
# Debian's source packages the first time (about 20 minutes on 2 cores).
echo "== Windows: cross-building (build/windows)"
scripts/windows-cross-build.sh build/windows Debug ON -DVORDA_LINUX_TOOLS="$PWD/build/test/tools"

echo "== Windows: running the tests under Wine"
wine="$(dpkg -L wine64 | grep -m1 '/wine64$')"
export WINEDEBUG=-all WINEPREFIX="$PWD/build/windows/wineprefix" VORDA_WINE="$wine"
# Wine turns Windows file names into Linux ones in the locale's character set: without a UTF-8
# locale (LANG unset, as in a container or under env -i) a folder such as "Prüfstand ü" cannot
# be made. The locale is set for the whole stage, wineserver and wineboot included; set on the
# tests alone it would not reach the ones gtest_discover_tests lists (it keeps only the first
# entry of a list-valued ENVIRONMENT).
export LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
# One wineserver for the whole run (each test would otherwise start its own), ended with it.
# It is started on the display the tests use: a wineserver that began without one keeps a
# desktop no window can be made on, and every window test of a second run would fail.
set +e
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
  wineserver="$(dirname "$VORDA_WINE")/wineserver"
  "$wineserver" -p
  trap "\"$wineserver\" -k 2>/dev/null || true" EXIT
  "$VORDA_WINE" wineboot --init >/dev/null 2>&1 || true
  # A program that crashes ends with its error instead of waiting in Wine'"'"'s debugger.
  "$VORDA_WINE" reg add "HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug" \
    /v Debugger /t REG_SZ /d "" /f >/dev/null 2>&1 || true
  ctest --test-dir build/windows -L windows --output-on-failure -j"$(nproc)"'
windows_status=$?
set -e

# The packages an operator installs, written by ./package.sh and tried on clean systems: a
# fresh Debian 12 tree (debootstrap) and a fresh Wine prefix (label "package").
echo "== Packages: writing dist/ (./package.sh)"
set +e
./package.sh
package_status=$?
if [[ "$package_status" -eq 0 ]]; then
  echo "== Packages: tried on clean systems"
  cmake -S tests/package -B build/package-tests >/dev/null &&
    ctest --test-dir build/package-tests -L package --output-on-failure
  package_status=$?
fi
set -e

for result in "$status" "$tsan_status" "$fuzz_status" "$windows_status" "$package_status"; do
  if [[ "$result" -ne 0 ]]; then
    exit "$result"
  fi
done
exit 0
