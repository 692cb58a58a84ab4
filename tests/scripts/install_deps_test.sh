#!/usr/bin/env bash
# scripts/install-deps.sh against stand-ins for the system's tools: dpkg-query answers from a
# list of missing packages, apt-cache knows the source packages or not, id gives the user,
# sudo is there or not, and apt-get, sudo and tee write down how they were called instead of
# changing the system. Needs no network and no root.
# Usage: install_deps_test.sh PATH/TO/install-deps.sh
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

mkdir "$work/bin" "$work/bin-sudo"
for tool in grep env cat; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
cat >"$work/bin/dpkg-query" <<'TOOL'
#!/bin/bash
pkg="${*: -1}"
for gone in $FAKE_MISSING; do
  [[ "$gone" == "$pkg" ]] && { echo "dpkg-query: no packages found matching $pkg" >&2; exit 1; }
done
printf '%s' "install ok installed"
TOOL
cat >"$work/bin/apt-cache" <<'TOOL'
#!/bin/bash
[[ "$FAKE_SOURCES" == yes ]] && printf 'Package: wxwidgets3.2\nVersion: 3.2.2+dfsg-2\n'
exit 0
TOOL
cat >"$work/bin/id" <<'TOOL'
#!/bin/bash
echo "$FAKE_UID"
TOOL
cat >"$work/bin/apt-get" <<'TOOL'
#!/bin/bash
echo "apt-get $*" >>"$FAKE_CALLS"
TOOL
cat >"$work/bin/tee" <<'TOOL'
#!/bin/bash
echo "tee $*" >>"$FAKE_CALLS"
cat >>"$FAKE_WRITTEN"
TOOL
cat >"$work/bin-sudo/sudo" <<'TOOL'
#!/bin/bash
echo "sudo $*" >>"$FAKE_CALLS"
exec "$@"
TOOL
chmod +x "$work/bin"/* "$work/bin-sudo/sudo"

# run UID SUDO(yes|no) MISSING SOURCES(yes|no) MODE...: sets rc, out, err, calls, written.
run() {
  local uid="$1" sudo="$2" missing="$3" sources="$4"
  shift 4
  local path="$work/bin"
  [[ "$sudo" == yes ]] && path="$work/bin-sudo:$path"
  : >"$work/calls"
  : >"$work/written"
  env -i PATH="$path" FAKE_UID="$uid" FAKE_MISSING="$missing" FAKE_SOURCES="$sources" \
    FAKE_CALLS="$work/calls" FAKE_WRITTEN="$work/written" \
    "$BASH" "$script" "$@" >"$work/out" 2>"$work/err"
  rc=$?
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
  calls="$(cat "$work/calls")"
  written="$(cat "$work/written")"
}

expect_holds() {  # TEXT-NAME TEXT EXPECTED-LINE
  grep -qxF -- "$3" <<<"$2" || fail "$1 lacks the line \"$3\"; it is:"$'\n'"$2"
}

# What root gets written into the source list, to hold the printed command against.
case_name="root: the source entry and the missing packages of every mode are installed"
run 0 no "cmake nasm" no test windows-test
[[ $rc -eq 0 ]] || fail "exit status $rc; said: $err"
expect_holds calls "$calls" "tee /etc/apt/sources.list.d/vorda-deb-src.sources"
expect_holds calls "$calls" "apt-get update -qq"
expect_holds calls "$calls" "apt-get install -y -qq --no-install-recommends cmake nasm"
expect_holds written "$written" "Types: deb-src"
root_written="$written"

case_name="a user with sudo installs through sudo"
run 1000 yes "xvfb" yes test windows-test
[[ $rc -eq 0 ]] || fail "exit status $rc; said: $err"
expect_holds calls "$calls" "sudo apt-get update -qq"
expect_holds calls "$calls" \
  "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xvfb"

case_name="nothing missing: nothing said, nothing run"
run 1000 no "" yes test windows-test
[[ $rc -eq 0 && -z "$out$err$calls" ]] || fail "exit status $rc, said: $out$err, ran: $calls"

# Without root and sudo: every missing package of all the modes at once (cmake and xvfb are in
# two lists each, named once), the source entry, and commands that install exactly those.
case_name="no root, no sudo: everything the test run needs is named with its commands"
run 1000 no "cmake xvfb nasm wine64" no test windows-test
[[ $rc -eq 1 ]] || fail "exit status $rc, not 1"
[[ -z "$calls" ]] || fail "ran: $calls"
expect_holds stderr "$err" "  Missing packages: cmake xvfb nasm wine64"
expect_holds stderr "$err" "  apt-get update && apt-get install -y --no-install-recommends cmake xvfb nasm wine64"
expect_holds stderr "$err" "  su -c '$(cd "$(dirname "$script")" && pwd -P)/install-deps.sh test windows-test'"
grep -q "source packages" <<<"$err" || fail "the missing source entry is not named: $err"
# The printed command writes what the script itself writes as root.
by_hand="$(grep -m1 "^  printf '%s\\\\n' .* > /etc/apt/sources.list.d/vorda-deb-src.sources$" <<<"$err")"
if [[ -z "$by_hand" ]]; then
  fail "no command that writes the source entry: $err"
else
  printed="$(eval "${by_hand% > *}")"
  [[ "$printed" == "$root_written" ]] || fail "the printed command writes"$'\n'"$printed"$'\n'"not"$'\n'"$root_written"
fi

case_name="no root, no sudo: only the source entry missing is said too"
run 1000 no "" no windows-test
[[ $rc -eq 1 ]] || fail "exit status $rc, not 1"
grep -q "source packages" <<<"$err" || fail "the missing source entry is not named: $err"
grep -q "Missing packages" <<<"$err" && fail "names missing packages though none are: $err"
expect_holds stderr "$err" "  apt-get update"

case_name="the Linux modes need no source entry"
run 1000 no "" no test
[[ $rc -eq 0 && -z "$err" ]] || fail "exit status $rc, said: $err"

case_name="an unknown mode is refused"
run 0 no "" yes test nonsense
[[ $rc -eq 2 && -z "$calls" ]] || fail "exit status $rc, ran: $calls"

if [[ $failures -ne 0 ]]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "install-deps: every case passed"
