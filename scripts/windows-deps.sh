#!/usr/bin/env bash
# Builds the libraries the Windows programs link statically — wxWidgets for Windows (wxMSW) and
# libjpeg-turbo — from Debian's own source packages with the mingw-w64 cross compiler, and keeps
# them in a cache outside the repository. Each library gets a folder named after its source
# version, the compiler's version and the flags below, so a change to any of them builds anew,
# and a cache folder is used only once its build finished (a ".complete" stamp).
#
# Usage: scripts/windows-deps.sh
# Prints two lines for the caller: WX_PREFIX=<folder> and JPEG_PREFIX=<folder>.
# VORDA_WINDOWS_DEPS_CACHE chooses the cache (default ~/.cache/vorda-windows-deps).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

HOST=x86_64-w64-mingw32
# The -posix compilers: the plain names are the win32-thread ones, which lack std::thread.
CC_CROSS="$HOST-gcc-posix"
CXX_CROSS="$HOST-g++-posix"
CACHE="${VORDA_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorda-windows-deps}"
JOBS="$(nproc)"

# Only what the programs use is built: no image handlers (the repacked source has no bundled
# zlib, libpng, libjpeg or libtiff), no XML, HTML, web or media controls.
WX_CONFIGURE_FLAGS=(--host="$HOST" --build="$(gcc -dumpmachine)" --disable-shared --enable-unicode
  --with-msw --without-zlib --without-libpng --without-libjpeg --without-libtiff
  --without-expat --without-liblzma --without-opengl --disable-xrc --disable-html
  --disable-webview --disable-mediactrl --disable-richtext --disable-stc --disable-aui
  --disable-ribbon --disable-propgrid --disable-zipstream
  --disable-fs_zip --disable-fs_archive --disable-sound --disable-debugreport --disable-svg)
JPEG_CMAKE_FLAGS=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DWITH_JPEG8=OFF
  -DREQUIRE_SIMD=ON -DCMAKE_BUILD_TYPE=Release)

log() { echo "windows-deps: $*" >&2; }

source_version() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n1
}

# The folder of a library built with these inputs.
cache_folder() {
  local name="$1" version="$2"; shift 2
  local key
  key="$(printf '%s\n' "$version" "$("$CXX_CROSS" -dumpversion)" "$@" | sha256sum | cut -c1-16)"
  echo "$CACHE/$name-${version//[:+~]/_}-$key"
}

# Unpacks a Debian source package, its patches applied, and prints the source tree's path.
fetch_source() {
  local package="$1" into="$2"
  (cd "$into" && apt-get source -qq "$package" >"$into/source.log" 2>&1) \
    || { log "apt-get source $package failed"; cat "$into/source.log" >&2; return 1; }
  find "$into" -mindepth 1 -maxdepth 1 -type d | head -n1
}

build_wx() {
  local prefix="$1" work
  work="$(mktemp -d "$CACHE/.build-wx.XXXXXX")"
  log "building wxWidgets for Windows (about 20 minutes on 2 cores) in $work"
  local source
  source="$(fetch_source wxwidgets3.2 "$work")"
  mkdir -p "$work/build"
  (cd "$work/build" && CC="$CC_CROSS" CXX="$CXX_CROSS" "$source/configure" \
      --prefix="$prefix" "${WX_CONFIGURE_FLAGS[@]}" >"$work/configure.log" 2>&1) \
    || { log "wxWidgets configure failed; see $work/configure.log"; tail -n 20 "$work/configure.log" >&2; return 1; }
  (cd "$work/build" && make -j"$JOBS" >"$work/make.log" 2>&1 && make install >>"$work/make.log" 2>&1) \
    || { log "wxWidgets build failed; see $work/make.log"; tail -n 30 "$work/make.log" >&2; return 1; }
  rm -rf "$work"
}

build_jpeg() {
  local prefix="$1" work
  work="$(mktemp -d "$CACHE/.build-jpeg.XXXXXX")"
  log "building libjpeg-turbo for Windows in $work"
  local source
  source="$(fetch_source libjpeg-turbo "$work")"
  cmake -S "$source" -B "$work/build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_INSTALL_PREFIX="$prefix" "${JPEG_CMAKE_FLAGS[@]}" >"$work/build.log" 2>&1 \
    && cmake --build "$work/build" -j"$JOBS" >>"$work/build.log" 2>&1 \
    && cmake --install "$work/build" >>"$work/build.log" 2>&1 \
    || { log "libjpeg-turbo build failed; see $work/build.log"; tail -n 30 "$work/build.log" >&2; return 1; }
  rm -rf "$work"
}

# Builds into the final folder, which counts only once its stamp is there; an unfinished one
# (an interrupted build) is removed first.
ensure() {
  local name="$1" folder="$2" builder="$3"
  if [[ -f "$folder/.complete" ]]; then
    log "$name: cached in $folder"
    return 0
  fi
  rm -rf "$folder"
  mkdir -p "$folder"
  "$builder" "$folder"
  touch "$folder/.complete"
  # Builds of other versions or flags are not used again.
  local other
  for other in "$CACHE/$name"-*; do
    [[ "$other" != "$folder" && -d "$other" ]] && rm -rf "$other"
  done
  return 0
}

mkdir -p "$CACHE"
command -v "$CXX_CROSS" >/dev/null || { log "$CXX_CROSS not found (scripts/install-deps.sh windows)"; exit 1; }

wx_version="$(source_version wxwidgets3.2)"
jpeg_version="$(source_version libjpeg-turbo)"
[[ -n "$wx_version" && -n "$jpeg_version" ]] \
  || { log "no Debian source entries (scripts/install-deps.sh windows adds them)"; exit 1; }

wx_prefix="$(cache_folder wxmsw "$wx_version" "${WX_CONFIGURE_FLAGS[@]}")"
jpeg_prefix="$(cache_folder libjpeg-turbo "$jpeg_version" "${JPEG_CMAKE_FLAGS[@]}" \
  "$(sha256sum <"$ROOT/cmake/mingw-w64-x86_64.cmake")")"

ensure libjpeg-turbo "$jpeg_prefix" build_jpeg
ensure wxmsw "$wx_prefix" build_wx

echo "WX_PREFIX=$wx_prefix"
echo "JPEG_PREFIX=$jpeg_prefix"
