#!/usr/bin/env bash
# Installs the Debian packages the configurator needs that are not yet installed.
# Usage: scripts/install-deps.sh MODE...   (MODE: run, test, windows, windows-test or package)
#   run  - what building and running the program needs
#   test - the above plus the Linux test tools (virtual display, Lua, GoogleTest)
#   windows      - cross-building the Windows programs (mingw-w64; the libraries come from
#                  Debian's source packages, so the source entries are added when missing)
#   windows-test - the above plus running the Windows tests under Wine
# Several modes are checked and installed together (test.sh: "test windows-test"), so that a
# user who cannot install is told everything that is missing at once, before any stage starts.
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
# package: ./package.sh (the programs for both systems, CPack's DEB generator with
# dpkg-shlibdeps, lintian, NSIS) and the tests of the packages on clean systems (debootstrap;
# iproute2 brings up loopback in the Debian tree's network namespace; the Windows installer runs
# under Wine on a virtual display, its window found with xdotool).
PACKAGE_PACKAGES=(dpkg-dev lintian nsis debootstrap iproute2 wine64 xvfb xauth xdotool)
# Where apt-get source finds Debian's source packages (a fresh machine has binary entries only).
DEB_SRC_LIST=/etc/apt/sources.list.d/vorda-deb-src.sources
# ---------------------------------------------------------------------------

usage() { echo "usage: $0 run|test|windows|windows-test|package..." >&2; exit 2; }
[[ $# -gt 0 ]] || usage
wanted=()
need_windows=false
for mode in "$@"; do
  case "$mode" in
    run)  wanted+=("${RUN_PACKAGES[@]}") ;;
    test) wanted+=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
    windows) wanted+=("${WINDOWS_PACKAGES[@]}"); need_windows=true ;;
    windows-test) wanted+=("${WINDOWS_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}"); need_windows=true ;;
    package) wanted+=("${RUN_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}")
             need_windows=true ;;
    *)    usage ;;
  esac
done

need_sources=false
if [[ "$need_windows" == true ]] && ! apt-cache showsrc wxwidgets3.2 2>/dev/null | grep -q '^Version:'; then
  need_sources=true
fi

# Each package once, in the order of the lists.
missing=()
declare -A seen=()
for pkg in "${wanted[@]}"; do
  [[ -z "${seen[$pkg]:-}" ]] || continue
  seen[$pkg]=1
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$pkg")
  fi
done

if [[ ${#missing[@]} -eq 0 && "$need_sources" == false ]]; then
  exit 0
fi

suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
DEB_SRC_LINES=("Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: $suite"
               "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg")

# A word as the shell reads it back, in single quotes when it needs quoting.
quoted() {
  if [[ "$1" =~ ^[A-Za-z0-9_./=:,+-]+$ ]]; then
    printf '%s' "$1"
  else
    printf "'%s'" "${1//\'/\'\\\'\'}"
  fi
}
quoted_words() {
  local word line=""
  for word in "$@"; do line+="${line:+ }$(quoted "$word")"; done
  printf '%s' "$line"
}

# Without root or sudo nothing can be installed: say all that is missing and the commands that
# install it, for whoever is root.
if [[ "$(id -u)" -ne 0 ]] && ! command -v sudo >/dev/null 2>&1; then
  script="${BASH_SOURCE[0]}"
  [[ "$script" == */* ]] || script="./$script"
  script="$(cd "${script%/*}" && pwd -P)/${script##*/}"
  {
    echo "install-deps: cannot install what is missing: not root, and sudo is not installed."
    if [[ ${#missing[@]} -gt 0 ]]; then
      echo "  Missing packages: ${missing[*]}"
    fi
    if [[ "$need_sources" == true ]]; then
      echo "  Missing: apt's entry for Debian's source packages, from which the Windows libraries"
      echo "  are built ($DEB_SRC_LIST)"
    fi
    echo "Install them as root with this script:"
    echo "  su -c $(quoted "$(quoted_words "$script" "$@")")"
    echo "or by hand, as root:"
    if [[ "$need_sources" == true ]]; then
      echo "  printf '%s\\n' $(quoted_words "${DEB_SRC_LINES[@]}") > $DEB_SRC_LIST"
    fi
    if [[ ${#missing[@]} -gt 0 ]]; then
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    else
      echo "  apt-get update"
    fi
  } >&2
  exit 1
fi

SUDO=()
if [[ "$(id -u)" -ne 0 ]]; then
  SUDO=(sudo)
fi

if [[ "$need_sources" == true ]]; then
  echo "install-deps: adding Debian's source packages ($DEB_SRC_LIST)"
  printf '%s\n' "${DEB_SRC_LINES[@]}" | "${SUDO[@]}" tee "$DEB_SRC_LIST" >/dev/null
fi

"${SUDO[@]}" apt-get update -qq >/dev/null
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "install-deps: installing ${missing[*]}"
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
