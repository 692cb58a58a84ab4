#!/usr/bin/env bash
# Installs the Debian packages the configurator needs that are not yet installed.
# Usage: scripts/install-deps.sh run|test
#   run  - what building and running the program needs
#   test - everything: the above plus test tools (virtual display, Lua, GoogleTest)
set -euo pipefail

# --- Package lists (edit here) ---------------------------------------------
# libgtk-3-dev: the platform layer's GTK half (src/platform/*_gtk.cpp).
RUN_PACKAGES=(build-essential cmake ninja-build pkg-config libwxgtk3.2-dev libgtk-3-dev
              adb ffmpeg libturbojpeg0-dev xdg-utils)
# imagemagick: a second JPEG decoder that blob2bmp's frames are compared with.
# clang, libclang-rt-14-dev: the fuzz targets (libFuzzer comes with clang's runtime libraries).
TEST_PACKAGES=(libgtest-dev libgmock-dev lua5.4 xvfb xauth imagemagick clang libclang-rt-14-dev)
# ---------------------------------------------------------------------------

mode="${1:-}"
case "$mode" in
  run)  wanted=("${RUN_PACKAGES[@]}") ;;
  test) wanted=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)    echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$pkg")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

SUDO=()
if [[ "$(id -u)" -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
  else
    echo "install-deps: missing packages (${missing[*]}) and not root; install them as root" >&2
    exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}"
"${SUDO[@]}" apt-get update -qq >/dev/null
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
