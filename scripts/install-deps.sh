#!/usr/bin/env bash
# Installs the Debian packages the configurator needs that are not yet installed.
# Usage: scripts/install-deps.sh run|test|windows|windows-test
#   run  - what building and running the program needs
#   test - everything: the above plus test tools (virtual display, Lua, GoogleTest)
#   windows      - cross-building the Windows programs (mingw-w64; the libraries come from
#                  Debian's source packages, so the source entries are added when missing)
#   windows-test - the above plus running the Windows tests under Wine
set -euo pipefail

# --- Package lists (edit here) ---------------------------------------------
# libgtk-3-dev: the platform layer's GTK half (src/platform/*_gtk.cpp).
RUN_PACKAGES=(build-essential cmake ninja-build pkg-config libwxgtk3.2-dev libgtk-3-dev
              adb ffmpeg libturbojpeg0-dev xdg-utils)
# imagemagick: a second JPEG decoder that blob2bmp's frames are compared with.
# clang, libclang-rt-14-dev: the fuzz targets (libFuzzer comes with clang's runtime libraries).
# mksh: the shell Android devices run, for the test that hands it quoted device paths.
TEST_PACKAGES=(libgtest-dev libgmock-dev lua5.4 xvfb xauth imagemagick clang libclang-rt-14-dev
               mksh)
# g++-mingw-w64-x86-64 brings the -posix compilers (std::thread); nasm: libjpeg-turbo's SIMD;
# dpkg-dev: apt-get source unpacks with it.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 mingw-w64-tools nasm ninja-build cmake dpkg-dev make)
# wine64: runs the Windows tests; libgtest-dev: GoogleTest's sources, built for Windows.
WINDOWS_TEST_PACKAGES=(wine64 xvfb xauth libgtest-dev)
# Where apt-get source finds Debian's source packages (a fresh machine has binary entries only).
DEB_SRC_LIST=/etc/apt/sources.list.d/vorda-deb-src.sources
# ---------------------------------------------------------------------------

mode="${1:-}"
case "$mode" in
  run)  wanted=("${RUN_PACKAGES[@]}") ;;
  test) wanted=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  windows) wanted=("${WINDOWS_PACKAGES[@]}") ;;
  windows-test) wanted=("${WINDOWS_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}") ;;
  *)    echo "usage: $0 run|test|windows|windows-test" >&2; exit 2 ;;
esac

need_sources=false
if [[ "$mode" == windows* ]] && ! apt-cache showsrc wxwidgets3.2 2>/dev/null | grep -q '^Version:'; then
  need_sources=true
fi

missing=()
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$pkg")
  fi
done

if [[ ${#missing[@]} -eq 0 && "$need_sources" == false ]]; then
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

if [[ "$need_sources" == true ]]; then
  echo "install-deps: adding Debian's source packages ($DEB_SRC_LIST)"
  suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: $suite" \
    "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
    "${SUDO[@]}" tee "$DEB_SRC_LIST" >/dev/null
fi

"${SUDO[@]}" apt-get update -qq >/dev/null
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "install-deps: installing ${missing[*]}"
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
