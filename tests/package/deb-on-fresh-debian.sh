#!/usr/bin/env bash
# The Debian package on a fresh Debian (the release of this machine, Debian 12 for the package
# built here: a package built on a release depends on that release's libraries): a minbase
# tree made by debootstrap, the package
# installed there by apt-get (which must find every dependency by itself), then the program
# started by its launcher on a virtual display in that tree, against the simulated device on
# an adb server of its own. The window is driven with the keyboard through the display, as an
# operator would: "Get All Records From Device", the first record, "Convert Record to MPEG".
# The film must appear in the workspace the launcher made and hold the record's frames.
#
# Usage: deb-on-fresh-debian.sh SOURCE_DIR DIST_DIR      (as root: debootstrap and chroot)
# The minbase tree is made once and kept in build/deb-on-fresh-debian/SUITE-minbase;
# every run installs into a fresh copy of it, which is removed at the end.
set -euo pipefail
SRC="$(cd "$1" && pwd -P)"
DIST="$2"
WORK="$SRC/build/deb-on-fresh-debian"
SUITE="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
BASE="$WORK/$SUITE-minbase"
ROOT="$WORK/root"
SIM_BUILD="$SRC/build/deb-on-fresh-debian-sim"
MIRROR="${VORDA_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
step=""

fail() {
  echo "deb-on-fresh-debian: FAILED at \"$step\": $*" >&2
  exit 1
}
begin() {
  step="$1"
  echo "== $step ($(date +%T))"
}

[[ "$(id -u)" -eq 0 ]] || { step="start"; fail "must run as root (debootstrap, chroot)"; }
for tool in debootstrap unshare ip cmake ninja; do
  command -v "$tool" >/dev/null || { step="start"; fail "$tool is missing (scripts/install-deps.sh package)"; }
done
shopt -s nullglob
debs=("$DIST"/vorda-configurator_*_amd64.deb)
shopt -u nullglob
[[ ${#debs[@]} -eq 1 ]] ||
  { step="start"; fail "expected one vorda-configurator_*_amd64.deb in $DIST, found ${#debs[@]} (run ./package.sh)"; }
DEB="${debs[0]}"

# Nothing may be mounted in the tree when it is removed: the mounts live in mount namespaces
# of their own (in_tree), which end with their processes, and this check makes sure.
mounted_in_tree() { awk -v root="$ROOT" '$2 == root || index($2, root "/") == 1' /proc/mounts; }
remove_tree() {
  [[ -e "$ROOT" ]] || return 0
  if [[ -n "$(mounted_in_tree)" ]]; then
    echo "deb-on-fresh-debian: still mounted in $ROOT, not removed:" >&2
    mounted_in_tree >&2
    return 1
  fi
  rm -rf --one-file-system "$ROOT"
}
trap 'remove_tree' EXIT

# in_tree [--net] COMMAND...: runs COMMAND chrooted in the tree, with /proc, /sys, /dev/pts
# and /dev/shm mounted in a mount namespace of its own and in a PID namespace of its own, so
# that the mounts and every process it leaves (adb's server, the display) end with it.
# --net: also in a network namespace of its own with loopback alone, away from the host's
# adb server and displays.
in_tree() {
  local options=(--mount --pid --fork --kill-child)
  local setup="mount -t proc proc \"\$0/proc\" && mount -t sysfs sysfs \"\$0/sys\" &&
    mount -t devpts -o newinstance,ptmxmode=0666 devpts \"\$0/dev/pts\" &&
    mount -t tmpfs tmpfs \"\$0/dev/shm\""
  if [[ "$1" == --net ]]; then
    shift
    options+=(--net)
    setup="ip link set lo up && $setup"
  fi
  # shellcheck disable=SC2016  # expanded by that sh
  # sh stays the namespace's first process: a program whose parent is that one (the
  # simulator's --exit-with-parent) would take itself for an orphan.
  unshare "${options[@]}" sh -c "$setup"' && chroot "$0" "$@"' "$ROOT" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb DEBIAN_FRONTEND=noninteractive "$@"
}

begin "making the minbase tree (debootstrap, once)"
mkdir -p "$WORK"
rm -f "$WORK"/failure.*
if [[ ! -f "$BASE/.vorda-complete" ]]; then
  rm -rf --one-file-system "$BASE"
  debootstrap --variant=minbase "$SUITE" "$BASE" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 ||
    fail "debootstrap failed; see $WORK/debootstrap.log: $(tail -n 3 "$WORK/debootstrap.log")"
  touch "$BASE/.vorda-complete"
fi

begin "copying the minbase tree"
remove_tree || fail "an earlier run's tree is still in use"
cp -a "$BASE" "$ROOT"
rm -f "$ROOT/.vorda-complete"
# The machine's own Debian sources (a mirror, the security updates), else debootstrap's.
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
  rm -f "$ROOT/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/debian.sources "$ROOT/etc/apt/sources.list.d/"
fi
cp /etc/resolv.conf "$ROOT/etc/resolv.conf" 2>/dev/null || true
mkdir -p "$ROOT/dev/pts" "$ROOT/dev/shm"

begin "building the simulated device"
cmake -S "$SRC" -B "$SIM_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=OFF -DVORDA_SANITIZE=OFF >"$WORK/sim-build.log" 2>&1 ||
  fail "cmake: see $WORK/sim-build.log"
cmake --build "$SIM_BUILD" --target vorda-device-sim -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" \
  >>"$WORK/sim-build.log" 2>&1 || fail "the build: see $WORK/sim-build.log"

begin "installing the package with apt-get"
cp "$DEB" "$ROOT/root/"
in_tree apt-get update -q >"$WORK/apt.log" 2>&1 || fail "apt-get update: $(tail -n 3 "$WORK/apt.log")"
in_tree sh -c "cd /root && apt-get install -y -q --no-install-recommends ./${DEB##*/}" \
  >>"$WORK/apt.log" 2>&1 || fail "apt-get install: $(tail -n 5 "$WORK/apt.log")"
# shellcheck disable=SC2016  # dpkg-query's own field
in_tree dpkg-query -W -f='${Status}' vorda-configurator | grep -qx "install ok installed" ||
  fail "dpkg does not list vorda-configurator as installed"
for file in /usr/bin/vorda-configurator /usr/lib/vorda-configurator/vorda-configurator \
  /usr/lib/vorda-configurator/blob2bmp /usr/bin/adb /usr/bin/ffmpeg; do
  [[ -x "$ROOT$file" ]] || fail "$file is not there after the install"
done
said="$(in_tree /usr/lib/vorda-configurator/blob2bmp --version 2>&1)" ||
  fail "the installed blob2bmp does not run: $said"
[[ "$said" == "blob2bmp $(dpkg-deb --field "$DEB" Version)" ]] ||
  fail "the installed blob2bmp says \"$said\""

# The test's own tools: a display, xdotool for the keys, and what tells where the focus is.
begin "installing the display, xdotool and the accessibility bus for the test"
in_tree apt-get install -y -q --no-install-recommends xvfb xdotool python3-pyatspi at-spi2-core \
  dbus-daemon >>"$WORK/apt.log" 2>&1 || fail "apt-get install: $(tail -n 5 "$WORK/apt.log")"

begin "the operator's path in the fresh tree"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)"
mkdir -p "$ROOT/vorda-test"
cp "$SIM_BUILD/tools/vorda-device-sim" "$SRC/scripts/simulated-device.sh" "$HERE/deb-operator.sh" \
  "$HERE/deb-window.py" "$ROOT/vorda-test/"
# dbus-daemon's complaint that it may not raise its file limit in the namespace is no news.
set +e
in_tree --net dbus-run-session -- bash /vorda-test/deb-operator.sh /vorda-test 2>&1 |
  grep -v '^dbus-daemon\[.*Failed to set fd limit'
status=${PIPESTATUS[0]}
set -e
if [[ $status -ne 0 ]]; then
  # What the screen showed at the failing step, kept beside the tree.
  if [[ -f "$ROOT/vorda-test/failure.xwd" ]]; then
    cp "$ROOT/vorda-test/failure.xwd" "$WORK/failure.xwd"
    [[ -x /usr/bin/convert ]] && /usr/bin/convert "xwd:$WORK/failure.xwd" "$WORK/failure.png" &&
      echo "deb-on-fresh-debian: the screen at the failing step: $WORK/failure.png" >&2
  fi
  step="the operator's path"
  fail "see above"
fi
echo "deb-on-fresh-debian: passed"
