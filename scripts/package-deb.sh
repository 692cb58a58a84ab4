#!/usr/bin/env bash
# Writes dist/vorda-configurator_VERSION_amd64.deb: a Release build of its own
# (build/package-linux) with Debian's hardening flags, packed by CPack's DEB generator, its
# Depends found by dpkg-shlibdeps, then checked by lintian, whose errors fail the run.
# Called by ./package.sh after scripts/install-deps.sh package.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"
BUILD="$ROOT/build/package-linux"
DIST="$ROOT/dist"

# The same sources make the same package: the changelog's date and the files' times are the
# last commit's.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH="$(git -C "$ROOT" log -1 --format=%ct)"
  export SOURCE_DATE_EPOCH
fi

# What Debian's own packages are built with: fortified functions, stack protector, full
# RELRO and immediate binding, position-independent programs.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

echo "package-deb: building (Release, $BUILD)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=OFF -DVORDA_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))"

echo "package-deb: packing"
rm -f "$BUILD"/cpack/*.deb
(cd "$BUILD" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
shopt -s nullglob
debs=("$BUILD"/cpack/*.deb)
[[ ${#debs[@]} -eq 1 ]] || { echo "package-deb: CPack wrote ${#debs[@]} packages, not one" >&2; exit 1; }
deb="${debs[0]}"
mkdir -p "$DIST"
cp "$deb" "$DIST/"
deb="$DIST/${deb##*/}"

echo "package-deb: lintian"
# Errors fail the package; warnings are shown, and README.md's "Installing" says which stay.
lintian_out="$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)"
[[ -z "$lintian_out" ]] || printf '%s\n' "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then
  echo "package-deb: lintian found errors in $deb" >&2
  exit 1
fi
echo "package-deb: written $deb ($(du -h "$deb" | cut -f1))"
dpkg-deb --field "$deb" Depends
