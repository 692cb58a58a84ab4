#!/usr/bin/env bash
# The package's launcher (/usr/bin/vorda-configurator) in an installed tree of its own: the
# program and blob2bmp beside it are stand-ins that write down where and how they were
# started, adb and ffmpeg stand-ins come first on PATH. What the workspace ends up holding,
# what the launcher says and where the program runs are checked. Needs no root.
# Usage: launcher_test.sh PATH/TO/vorda-configurator.sh
set -uo pipefail
launcher="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

root="$work/root"
mkdir -p "$root/usr/bin" "$root/usr/lib/vorda-configurator" "$work/tools" "$work/home"
cp "$launcher" "$root/usr/bin/vorda-configurator"
cat >"$root/usr/lib/vorda-configurator/vorda-configurator" <<'TOOL'
#!/bin/sh
{ pwd; printf '%s\n' "$@"; } >"$REPORT"
exit "${PROGRAM_STATUS:-0}"
TOOL
printf '#!/bin/sh\nexit 0\n' >"$root/usr/lib/vorda-configurator/blob2bmp"
printf '#!/bin/sh\nexit 0\n' >"$work/tools/adb"
printf '#!/bin/sh\nexit 0\n' >"$work/tools/ffmpeg"
chmod +x "$root/usr/bin/vorda-configurator" "$root/usr/lib/vorda-configurator"/* "$work/tools"/*
blob2bmp="$root/usr/lib/vorda-configurator/blob2bmp"

# start [VAR=VALUE...] -- ARGS...: runs the launcher by name from PATH, as the desktop entry
# does; sets rc, err and report (the program's working folder, then its arguments).
start() {
  local settings=()
  while [[ $# -gt 0 && "$1" != -- ]]; do settings+=("$1"); shift; done
  shift
  rm -f "$work/report"
  env -i PATH="$root/usr/bin:$work/tools:/usr/bin:/bin" HOME="$work/home" \
    REPORT="$work/report" "${settings[@]}" vorda-configurator "$@" \
    >"$work/out" 2>"$work/err"
  rc=$?
  err="$(cat "$work/err")"
  report="$(cat "$work/report" 2>/dev/null || echo "(the program did not start)")"
}

expect_link() {  # PATH TARGET
  if [[ ! -L "$1" ]]; then
    fail "$1 is not a link"
  elif [[ "$(readlink "$1")" != "$2" ]]; then
    fail "$1 points to $(readlink "$1"), not $2"
  fi
}

case_name="first start: the workspace is made, said in one line, the program runs in work/"
ws="$work/Prüf stand/ws"
start VORDA_WORKSPACE="$ws" -- --first "two words"
[[ $rc -eq 0 ]] || fail "exit status $rc; said: $err"
expect_link "$ws/Tools/platform-tools/adb" "$work/tools/adb"
expect_link "$ws/Tools/ffmpeg" "$work/tools/ffmpeg"
expect_link "$ws/Tools/blob2bmp" "$blob2bmp"
[[ -d "$ws/work" && ! -L "$ws/work" ]] || fail "no folder $ws/work"
[[ "$report" == "$ws/work"$'\n--first\ntwo words' ]] || fail "the program ran as: $report"
[[ "$(wc -l <"$work/err")" -eq 1 ]] || fail "not one line on standard error: $err"
for made in "workspace $ws:" "work/" "Tools/platform-tools/adb -> $work/tools/adb" \
  "Tools/ffmpeg -> $work/tools/ffmpeg" "Tools/blob2bmp -> $blob2bmp"; do
  [[ "$err" == "vorda-configurator: made in the "*"$made"* ]] || fail "the line lacks \"$made\": $err"
done
[[ -z "$(cat "$work/out")" ]] || fail "wrote to standard output: $(cat "$work/out")"

case_name="second start: nothing to make, nothing said, the program's status is the launcher's"
start VORDA_WORKSPACE="$ws" PROGRAM_STATUS=7 --
[[ $rc -eq 7 ]] || fail "exit status $rc, not the program's 7; said: $err"
[[ -z "$err" ]] || fail "said: $err"
[[ "$report" == "$ws/work" ]] || fail "the program ran as: $report"
expect_link "$ws/Tools/ffmpeg" "$work/tools/ffmpeg"

case_name="the operator's own entries stay as they are"
ws="$work/own"
mkdir -p "$ws/Tools/platform-tools"
echo "my adb" >"$ws/Tools/platform-tools/adb"
echo "my ffmpeg" >"$ws/Tools/ffmpeg"
ln -s /nowhere/blob2bmp "$ws/Tools/blob2bmp"
start VORDA_WORKSPACE="$ws" --
[[ $rc -eq 0 ]] || fail "exit status $rc; said: $err"
[[ "$(cat "$ws/Tools/platform-tools/adb")" == "my adb" && ! -L "$ws/Tools/platform-tools/adb" ]] ||
  fail "the operator's adb was replaced"
[[ "$(cat "$ws/Tools/ffmpeg")" == "my ffmpeg" && ! -L "$ws/Tools/ffmpeg" ]] ||
  fail "the operator's ffmpeg was replaced"
expect_link "$ws/Tools/blob2bmp" /nowhere/blob2bmp
[[ "$err" == "vorda-configurator: made in the workspace $ws: work/" ]] || fail "said: $err"
[[ "$report" == "$ws/work" ]] || fail "the program ran as: $report"

case_name="an operator's platform-tools link to their own folder is kept and used"
ws="$work/sdk"
mkdir -p "$work/my-sdk/platform-tools" "$ws/Tools"
ln -s "$work/my-sdk/platform-tools" "$ws/Tools/platform-tools"
start VORDA_WORKSPACE="$ws" --
[[ $rc -eq 0 ]] || fail "exit status $rc; said: $err"
expect_link "$ws/Tools/platform-tools" "$work/my-sdk/platform-tools"
expect_link "$work/my-sdk/platform-tools/adb" "$work/tools/adb"

case_name="without VORDA_WORKSPACE the workspace is ~/VordaAR"
start --
[[ $rc -eq 0 ]] || fail "exit status $rc; said: $err"
expect_link "$work/home/VordaAR/Tools/ffmpeg" "$work/tools/ffmpeg"
[[ "$report" == "$work/home/VordaAR/work" ]] || fail "the program ran as: $report"

case_name="a file where work/ belongs: the program does not start and the launcher says why"
ws="$work/blocked"
mkdir -p "$ws"
echo "not a folder" >"$ws/work"
start VORDA_WORKSPACE="$ws" --
[[ $rc -eq 1 ]] || fail "exit status $rc, not 1"
[[ "$err" == "vorda-configurator: $ws/work is not a folder; move it away to start the program" ]] ||
  fail "said: $err"
[[ "$report" == "(the program did not start)" ]] || fail "the program ran as: $report"
[[ "$(cat "$ws/work")" == "not a folder" ]] || fail "the file was changed"

if [[ $failures -ne 0 ]]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "launcher: every case passed"
