#!/bin/bash
# Runs inside the fresh Debian tree (deb-on-fresh-debian.sh), in namespaces of its own and a
# D-Bus session: the simulated device on an adb server of its own, a virtual display, and the
# installed program started by its launcher, which the operator's keys drive: "Get All Records
# From Device", the first record, "Convert Record to MPEG". Each step waits for what the
# operator would see or find, up to a limit, and says what did not come.
# Usage: deb-operator.sh FOLDER   (FOLDER holds the simulator and these scripts)
set -uo pipefail
HERE="$1"
cd "$HERE" || exit 1
WORKSPACE=/root/VordaAR
DATA="$WORKSPACE/work/data"
DEVICE="$HERE/device"
step="start"

fail() {
  echo "deb-operator: FAILED at \"$step\": $*" >&2
  cp Xvfb_screen0 failure.xwd 2>/dev/null
  exit 1
}
begin() {
  step="$1"
  echo "== $step ($(date +%T))"
}
# until_true SECONDS COMMAND...: true once COMMAND is, false when SECONDS have passed.
until_true() {
  local limit=$(($1 * 10))
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
window() { python3 "$HERE/deb-window.py" "$@"; }
focused_is() { [[ "$(window focus)" == "$1" ]]; }
enabled() { window enabled "$1"; }
# Tab until the control named $1 ("role: name") holds the focus, as an operator listening to
# a screen reader would; false after once round every control.
tab_to() {
  for _ in $(seq 80); do
    focused_is "$1" && return 0
    xdotool key Tab
  done
  return 1
}

begin "the accessibility bus and the display"
/usr/libexec/at-spi-bus-launcher --launch-immediately >at-spi.log 2>&1 &
# -displayfd: the first display number free on this machine.
Xvfb -displayfd 3 -screen 0 1920x1600x24 -nolisten tcp -fbdir "$HERE" 3>display.txt 2>xvfb.log &
until_true 30 test -s display.txt || fail "Xvfb did not start: $(tail -n 3 xvfb.log)"
DISPLAY=":$(cat display.txt)"
export DISPLAY

begin "the simulated device"
# shellcheck source=/dev/null
source "$HERE/simulated-device.sh"
sim_start "$HERE/vorda-device-sim" "$DEVICE" "$HERE/sim.log" "$HERE/adb-private" --seed ||
  fail "$SIM_ERROR"

begin "starting the program through its launcher"
[[ ! -e "$WORKSPACE" ]] || fail "$WORKSPACE is there before the first start"
export GTK_MODULES=gail:atk-bridge NO_AT_BRIDGE=0
ANDROID_ADB_SERVER_PORT="$SIM_ADB_PORT" vorda-configurator >launcher.out 2>launcher.err &
program=$!
win="$(timeout 60 xdotool search --sync --name '^Vorda AR App Configurator$' | head -n 1)"
[[ -n "$win" ]] || fail "no window \"Vorda AR App Configurator\" within 60 s; the launcher said: $(cat launcher.err)"
said="$(cat launcher.err)"
[[ "$(wc -l <launcher.err)" -eq 1 && "$said" == "vorda-configurator: made in the workspace $WORKSPACE: "* ]] ||
  fail "the launcher did not say in one line what it made: $said"
while read -r entry target; do
  [[ "$(readlink "$WORKSPACE/$entry")" == "$target" ]] || fail "$WORKSPACE/$entry does not point to $target"
  [[ "$said" == *"$entry -> $target"* ]] || fail "the launcher's line does not name $entry: $said"
done <<'LINKS'
Tools/platform-tools/adb /usr/bin/adb
Tools/ffmpeg /usr/bin/ffmpeg
Tools/blob2bmp /usr/lib/vorda-configurator/blob2bmp
LINKS
[[ "$(readlink "/proc/$program/cwd")" == "$WORKSPACE/work" ]] ||
  fail "the program runs in $(readlink "/proc/$program/cwd"), not $WORKSPACE/work"

begin "the program finds the device"
# The device line asks a ready device for its own serial number once.
until_true 60 grep -q 'getprop ro.serialno' sim.log || fail "the program never asked the device"
xdotool windowfocus --sync "$win" || fail "the window cannot take the keyboard"
until_true 30 enabled "Get All Records From Device" || fail "\"Get All Records From Device\" cannot be pressed"

begin "Get All Records From Device"
tab_to "push button: Get All Records From Device" || fail "Tab never reaches the button; last: $(window focus)"
xdotool key space
descriptions=$(find "$DEVICE/VordaARApp" -maxdepth 1 -name 'log*.log' | wc -l)
[[ $descriptions -gt 0 ]] || fail "the simulated device holds no recording"
all_here() { [[ $(find "$DATA" -maxdepth 1 -name 'log*.log' 2>/dev/null | wc -l) -eq $descriptions ]]; }
until_true 60 all_here || fail "data/ holds $(find "$DATA" -maxdepth 1 -name 'log*.log' 2>/dev/null | wc -l) of the device's $descriptions descriptions"
# The job is over when the other work buttons can be pressed again.
until_true 60 enabled "Copy App Data to Device" || fail "the job never ended; boxes: $(window boxes)"
[[ -z "$(window boxes)" ]] || fail "a box came up: $(window boxes)"

begin "choosing the first record"
tab_to "combo box: Choose Record" || fail "Tab never reaches the record chooser; last: $(window focus)"
xdotool key Down
until_true 30 enabled "Convert Record to MPEG" ||
  fail "\"Convert Record to MPEG\" cannot be pressed after choosing a record"

begin "Convert Record to MPEG"
tab_to "push button: Convert Record to MPEG" || fail "Tab never reaches the button; last: $(window focus)"
xdotool key space
film_here() { compgen -G "$DATA/mpeg*.mpeg" >/dev/null; }
until_true 120 film_here || fail "no film in data/ within 120 s; boxes: $(window boxes)"
# Its button names its progress while it works and is itself again when the film is checked.
until_true 120 enabled "Convert Record to MPEG" || fail "the film's job never ended; boxes: $(window boxes)"
until_true 30 enabled "Copy App Data to Device" || fail "the film's job never ended; boxes: $(window boxes)"
[[ -z "$(window boxes)" ]] || fail "a box came up: $(window boxes)"

begin "the film holds the record's frames"
films=("$DATA"/mpeg*.mpeg)
[[ ${#films[@]} -eq 1 ]] || fail "more than one film: ${films[*]}"
film="${films[0]}"
id="${film##*/mpeg}"
id="${id%.mpeg}"
[[ "$id" == 1 ]] || fail "the film is of record $id, not of the first, log1.log"
# What the record holds: the frame lines of each frame table its description names.
expected=0
while read -r key path; do
  [[ "$key" == SuppVideoDataFile ]] || continue
  table="$DEVICE${path#/sdcard}"
  [[ -f "$table" ]] || fail "the description names $path, which the device does not hold"
  expected=$((expected + $(tail -n +2 "$table" | grep -c .)))
done <"$DEVICE/VordaARApp/log$id.log"
[[ $expected -gt 0 ]] || fail "log$id.log names no frame"
counted="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of default=noprint_wrappers=1:nokey=1 "$film")"
[[ "$counted" == "$expected" ]] || fail "ffprobe counts $counted frames in $film, the record holds $expected"
echo "deb-operator: $film holds the record's $expected frames"

begin "closing the program"
kill -TERM "$program"
wait "$program"

begin "a start without ffmpeg on the system"
mv /usr/bin/ffmpeg /usr/bin/ffmpeg.away
VORDA_WORKSPACE=/root/without-ffmpeg vorda-configurator >launcher.out 2>launcher.err &
program=$!
win="$(timeout 60 xdotool search --sync --name '^Vorda AR App Configurator$' | head -n 1)"
mv /usr/bin/ffmpeg.away /usr/bin/ffmpeg
[[ -n "$win" ]] || fail "no window within 60 s; the launcher said: $(cat launcher.err)"
[[ ! -e /root/without-ffmpeg/Tools/ffmpeg && ! -L /root/without-ffmpeg/Tools/ffmpeg ]] ||
  fail "a link for the missing ffmpeg was made"
[[ -L /root/without-ffmpeg/Tools/platform-tools/adb ]] || fail "adb's link is missing"
[[ "$(cat launcher.err)" != *Tools/ffmpeg* ]] || fail "the launcher names a link for ffmpeg: $(cat launcher.err)"
kill -TERM "$program"
wait "$program"
echo "deb-operator: done"
