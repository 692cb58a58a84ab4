#!/usr/bin/env bash
# The Windows packages as an operator meets them, on a Windows of its own: a fresh Wine prefix
# under build/, on a virtual display of its own, with one wineserver for the whole run.
#   1. The zip: unpacked, it holds the documented folder, and its blob2bmp.exe writes frames.
#   2. The installer, run silently: the files where they belong, the Start-menu entry, the
#      entry in the list of installed programs; the installed program opens its window from
#      the Start-menu entry, in its own folder, and the installed blob2bmp.exe writes frames.
#   3. The uninstaller, run silently after the operator added their own files: everything it
#      installed is gone, the operator's files and their folders stay, nothing else changed.
#
# Usage: windows-installer.sh SOURCE_DIR DIST_DIR
set -euo pipefail

src="$(cd "$1" && pwd -P)"
dist="$(cd "$2" && pwd -P)"

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

# A display of its own, whatever display the caller has: the window found on it is ours.
if [[ -z "${VORDA_INSTALLER_TEST_DISPLAY:-}" ]]; then
  command -v xvfb-run >/dev/null || fail "xvfb-run is missing (scripts/install-deps.sh package)"
  exec env VORDA_INSTALLER_TEST_DISPLAY=1 xvfb-run -a -s "-screen 0 1366x768x24" \
    bash "${BASH_SOURCE[0]}" "$@"
fi

version="$(sed -n 's/^project(VordaARAppConfigurator VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"
[[ -n "$version" ]] || fail "no project version in $src/CMakeLists.txt"
zip="$dist/VordaARAppConfigurator-$version-win64.zip"
setup="$dist/VordaARAppConfigurator-$version-setup.exe"
[[ -f "$zip" ]] || fail "no $zip: run ./package.sh first"
[[ -f "$setup" ]] || fail "no $setup: run ./package.sh first"
for tool in ffmpeg perl xdotool cmake md5sum; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh package)"
done
wine="$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$' || true)"
[[ -x "$wine" ]] || fail "wine64 is missing (scripts/install-deps.sh package)"
wineserver="$(dirname "$wine")/wineserver"
here="$(dirname "${BASH_SOURCE[0]}")"

work="$src/build/windows-installer-test"
rm -rf "$work"
mkdir -p "$work/prefix" "$work/home"
# Wine links the profile's Desktop, Documents, … to folders of HOME: a HOME of its own keeps
# the caller's untouched. Wine's menu entries for Linux desktops and its offers to download
# Mono and Gecko stay off.
export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all LC_ALL=C.UTF-8 \
  WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

step "A fresh Wine prefix ($WINEPREFIX)"
# The server is found through the prefix, so it is ended before the prefix goes. It keeps no
# output of the test's open, or whoever reads the test's output would wait for it.
(cd "$WINEPREFIX" && "$wineserver" -p </dev/null >/dev/null 2>&1) || fail "wineserver did not start"
end_wine() { "$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; }
trap end_wine EXIT
"$wine" wineboot --init >/dev/null 2>&1 || true
# A program that crashes ends with its error instead of waiting in Wine's debugger.
"$wine" reg add "HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug" \
  /v Debugger /t REG_SZ /d "" /f >/dev/null 2>&1 || true

windows_variable() { "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
# The canonical path, without the prefix's drive links: the one the kernel tells for a process.
unix_path() { realpath -m -- "$("$wine" winepath -u "$1" 2>/dev/null | tr -d '\r')"; }
local_app_data="$(windows_variable LOCALAPPDATA)"
profile_windows="$(windows_variable USERPROFILE)"
programs_menu_windows="$(windows_variable APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs"
[[ "$local_app_data" == [A-Z]:\\* && "$profile_windows" == [A-Z]:\\* ]] ||
  fail "Wine told no user profile: LOCALAPPDATA=[$local_app_data] USERPROFILE=[$profile_windows]"
profile="$(unix_path "$profile_windows")"
[[ -d "$profile" ]] || fail "the user profile $profile_windows ($profile) is not a folder"

# --- Fixtures ------------------------------------------------------------------------------

# A blob of two frames, each its 64-bit little-endian length and its JPEG data.
mkdir "$work/fixture"
ffmpeg -loglevel error -f lavfi -i testsrc=size=96x64:rate=5 -frames:v 2 -q:v 3 \
  "$work/fixture/frame%d.jpg" || fail "ffmpeg could not make the test's JPEG frames"
: >"$work/fixture/record.blob"
for frame in "$work/fixture/frame1.jpg" "$work/fixture/frame2.jpg"; do
  perl -e 'print pack("Q<", -s $ARGV[0])' "$frame" >>"$work/fixture/record.blob"
  cat "$frame" >>"$work/fixture/record.blob"
done

# check_frames NAME BLOB2BMP_UNIX_PATH: blob2bmp.exe turns the fixture into frames\img_NNNNN.bmp
# in a folder of its own; each must be a whole 24-bit BMP of the frame's size that shows the
# picture of its JPEG frame.
check_frames() {
  local name="$1" exe="$2" run="$work/$1"
  # blob2bmp writes into a folder that is there, as the configurator makes it first.
  mkdir -p "$run/frames"
  cp "$work/fixture/record.blob" "$run/record.blob"
  local status=0
  (cd "$run" && "$wine" "$exe" record.blob 'frames\img_%05d.bmp' >blob2bmp.out 2>&1) || status=$?
  [[ "$status" == 0 ]] ||
    fail "$name: blob2bmp.exe ended with $status: $(tr -d '\r' <"$run/blob2bmp.out")"
  local listed
  listed="$(cd "$run" && find frames -type f 2>/dev/null | LC_ALL=C sort | tr '\n' ' ')"
  [[ "$listed" == "frames/img_00001.bmp frames/img_00002.bmp " ]] ||
    fail "$name: blob2bmp.exe wrote [$listed], not the two frames img_00001.bmp, img_00002.bmp"
  local index bmp header psnr
  for index in 1 2; do
    bmp="$run/frames/img_0000$index.bmp"
    header="$(perl -e '
      local $/; open my $f, "<:raw", $ARGV[0] or die; my $d = <$f>;
      my ($magic, $size, $offset) = unpack("a2 V x4 V", $d);
      my ($width, $height, $planes, $bits) = unpack("x18 l< l< v v", $d);
      my $row = int(($width * 3 + 3) / 4) * 4;
      print "$magic $size/", length($d), " ${width}x", abs($height), " $planes $bits ",
            ($offset + $row * abs($height) <= length($d) ? "whole" : "short");' "$bmp")"
    [[ "$header" == "BM $(stat -c %s "$bmp")/$(stat -c %s "$bmp") 96x64 1 24 whole" ]] ||
      fail "$name: img_0000$index.bmp is not a whole 24-bit 96x64 BMP file: [$header]"
    psnr="$(ffmpeg -hide_banner -nostats -i "$bmp" -i "$work/fixture/frame$index.jpg" \
              -lavfi psnr -f null - 2>&1 | sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p')"
    [[ -n "$psnr" ]] || fail "$name: ffmpeg could not compare img_0000$index.bmp with its JPEG"
    [[ "$psnr" == inf ]] || perl -e 'exit($ARGV[0] >= 30 ? 0 : 1)' "$psnr" ||
      fail "$name: img_0000$index.bmp does not show frame $index (PSNR $psnr dB)"
  done
  echo "$name: blob2bmp.exe wrote 2 frames that show their JPEG pictures"
}

# A tree as type, path and, for a file, its MD5, one line each, sorted; the profile's Temp is
# left out: installers unpack their helpers there.
snapshot() {
  local root="$1"
  (cd "$root" && find . -mindepth 1 -path ./Temp -prune -o -printf '%y %P\n' | LC_ALL=C sort -k2 |
    while IFS= read -r line; do
      if [[ "$line" == "f "* ]]; then
        printf '%s %s\n' "$line" "$(md5sum <"${line#f }" | cut -d' ' -f1)"
      else
        printf '%s\n' "$line"
      fi
    done | LC_ALL=C sort -k2)
}

# The documented folder, every entry below the top folder.
expected_layout="d Configurator
f Configurator/blobmerge.exe
f Configurator/vorda-configurator.exe
d Tools
f Tools/README.txt
f Tools/blob2bmp.exe
d Tools/platform-tools"
layout_of() { (cd "$1" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort -k2); }

# --- 1. The zip ----------------------------------------------------------------------------

step "The zip: $(basename "$zip")"
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip") || fail "the zip could not be unpacked"
top="$(cd "$work/unzipped" && ls -A)"
[[ "$top" == VordaARAppConfigurator ]] ||
  fail "the zip's top level is [$top], not the one folder VordaARAppConfigurator"
unzipped="$work/unzipped/VordaARAppConfigurator"
layout="$(layout_of "$unzipped")"
[[ "$layout" == "$expected_layout" ]] ||
  fail "the zip's folder is not the documented one:"$'\n'"$(diff <(echo "$expected_layout") <(echo "$layout"))"
grep -q $'adb.exe.*\r$' "$unzipped/Tools/README.txt" && ! grep -qv $'\r$' "$unzipped/Tools/README.txt" ||
  fail "Tools\\README.txt does not name adb.exe in lines that end with CR LF"
check_frames zip "$unzipped/Tools/blob2bmp.exe"

# --- 2. The installer ----------------------------------------------------------------------

step "The installer: $(basename "$setup") /S"
before="$(snapshot "$profile")"
status=0
"$wine" "$setup" /S >"$work/setup.out" 2>&1 || status=$?
[[ "$status" == 0 ]] || fail "the silent installation ended with $status: $(cat "$work/setup.out")"

instdir_windows="$local_app_data\\Programs\\Vorda AR App Configurator"
instdir="$(unix_path "$instdir_windows")"
[[ -d "$instdir" ]] || fail "nothing was installed in $instdir_windows"
installed="$(layout_of "$instdir")"
[[ "$installed" == "$(printf '%s\nf Uninstall.exe' "$expected_layout")" ]] ||
  fail "the installed folder is not the documented one and Uninstall.exe:"$'\n'"$(
    diff <(printf '%s\nf Uninstall.exe\n' "$expected_layout") <(echo "$installed"))"
while read -r type path; do
  [[ "$type" == f ]] || continue
  cmp -s "$unzipped/$path" "$instdir/$path" || fail "the installed $path is not the zip's"
done <<<"$expected_layout"
echo "installed in $instdir_windows: the zip's files and Uninstall.exe"

step "The Start-menu entry"
shortcut="$(unix_path "$programs_menu_windows")/Vorda AR App Configurator.lnk"
[[ -f "$shortcut" ]] || fail "no Start-menu entry $programs_menu_windows\\Vorda AR App Configurator.lnk"
link="$(perl "$here/shell_link.pl" "$shortcut")" || fail "the Start-menu entry is no shell link"
link_value() { sed -n "s/^$1=//p" <<<"$link"; }
[[ "$(link_value target)" == "$instdir_windows\\Configurator\\vorda-configurator.exe" ]] ||
  fail "the Start-menu entry starts [$(link_value target)]"
[[ "$(link_value working)" == "$instdir_windows\\Configurator" ]] ||
  fail "the Start-menu entry's working folder is [$(link_value working)], not Configurator"
echo "the Start-menu entry starts Configurator\\vorda-configurator.exe in Configurator"

step "The entry in the list of installed programs"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VordaARAppConfigurator'
entry="$("$wine" reg query "$key" 2>/dev/null | tr -d '\r')" ||
  fail "no uninstall entry $key"
entry_value() { sed -n "s/^    $1    REG_[A-Z_]*    //p" <<<"$entry"; }
[[ "$(entry_value DisplayName)" == "Vorda AR App Configurator" ]] ||
  fail "the uninstall entry's DisplayName is [$(entry_value DisplayName)]"
[[ "$(entry_value DisplayVersion)" == "$version" ]] ||
  fail "the uninstall entry's DisplayVersion is [$(entry_value DisplayVersion)], not $version"
[[ "$(entry_value InstallLocation)" == "$instdir_windows" ]] ||
  fail "the uninstall entry's InstallLocation is [$(entry_value InstallLocation)]"
uninstall_string="$(entry_value UninstallString)"
[[ "$uninstall_string" == "\"$instdir_windows\\Uninstall.exe\"" ]] ||
  fail "the uninstall entry's UninstallString is [$uninstall_string]"
echo "$key: $(entry_value DisplayName) $(entry_value DisplayVersion)"

step "The installed program, started from the Start-menu entry"
"$wine" start "$programs_menu_windows\\Vorda AR App Configurator.lnk" >"$work/start.out" 2>&1 ||
  fail "the Start-menu entry could not be started: $(cat "$work/start.out")"
window=""
for _ in $(seq 240); do
  window="$(xdotool search --name '^Vorda AR App Configurator$' 2>/dev/null | head -n1 || true)"
  [[ -n "$window" ]] && break
  sleep 0.25
done
[[ -n "$window" ]] || fail "the configurator's window did not appear within a minute"
pid="$(xdotool getwindowpid "$window" 2>/dev/null || true)"
[[ -n "$pid" && -d "/proc/$pid" ]] || fail "the window's process is not known"
cwd="$(readlink "/proc/$pid/cwd" || true)"
[[ "$cwd" == "$instdir/Configurator" ]] ||
  fail "the program runs in [$cwd], not in its Configurator folder"
echo "its window is open, its working folder is Configurator"
"$wine" taskkill /IM vorda-configurator.exe >/dev/null 2>&1 ||
  fail "taskkill could not ask the configurator to close"
for _ in $(seq 240); do
  [[ -d "/proc/$pid" ]] || break
  sleep 0.25
done
[[ ! -d "/proc/$pid" ]] || fail "the configurator did not close its window when asked"

check_frames installed "$instdir/Tools/blob2bmp.exe"

# --- 3. The uninstaller --------------------------------------------------------------------

# Runs the uninstaller as the list of installed programs names it, silently, and waits until
# it is done: it hands its work to a copy of itself in Temp and returns at once, and the copy
# removes the uninstall entry last.
uninstall() {
  local uninstaller status=0
  uninstaller="$(unix_path "${uninstall_string//\"/}")"
  [[ -f "$uninstaller" ]] || fail "the uninstaller $uninstall_string is not there"
  "$wine" "$uninstaller" /S >"$work/uninstall.out" 2>&1 || status=$?
  [[ "$status" == 0 ]] ||
    fail "the silent uninstallation ended with $status: $(cat "$work/uninstall.out")"
  for _ in $(seq 240); do
    "$wine" reg query "$key" >/dev/null 2>&1 || return 0
    sleep 0.5
  done
  fail "the uninstall entry is still there two minutes after the uninstaller started"
}

# expect_profile WHAT EXPECTED: the profile holds exactly EXPECTED (a snapshot's lines).
expect_profile() {
  local after expected
  after="$(snapshot "$profile")"
  expected="$(grep -v '^$' <<<"$2" | LC_ALL=C sort -k2 | uniq)"
  [[ "$after" == "$expected" ]] ||
    fail "$1 (< expected, > found):"$'\n'"$(diff <(echo "$expected") <(echo "$after"))"
}

step "The operator's own files"
mkdir -p "$instdir/Configurator/data"
cp "$work/fixture/record.blob" "$instdir/Configurator/data/x.blob"
printf -- '-- the operator'"'"'s settings\r\nfps = 30\r\n' >"$instdir/Configurator/Settings.lua"
printf 'PK not really an app' >"$instdir/Configurator/VordaARApp.apk"
printf 'MZ a stand-in for ffmpeg.exe' >"$instdir/Tools/ffmpeg.exe"
# They stay, with every folder that holds them, up to the profile's Programs folder (which
# the installer made when it was missing).
instdir_in_profile="${instdir#"$profile"/}"
operators="$(
  echo "d $(dirname "$instdir_in_profile")"
  echo "d $instdir_in_profile"
  for entry in 'd Configurator' 'd Configurator/data' 'f Configurator/data/x.blob' \
               'f Configurator/Settings.lua' 'f Configurator/VordaARApp.apk' 'd Tools' \
               'f Tools/ffmpeg.exe'; do
    path="${entry#? }"
    if [[ "$entry" == "f "* ]]; then
      echo "${entry%% *} $instdir_in_profile/$path $(md5sum <"$instdir/$path" | cut -d' ' -f1)"
    else
      echo "${entry%% *} $instdir_in_profile/$path"
    fi
  done)"

step "The uninstaller, as the list of installed programs names it, with /S"
uninstall
expect_profile "after the uninstallation the profile is not what it was plus the operator's files" \
  "$before"$'\n'"$operators"
echo "uninstalled: every installed file, the Start-menu entry and the uninstall entry are gone;"
echo "the operator's data\\x.blob, Settings.lua, VordaARApp.apk and Tools\\ffmpeg.exe stay"

# --- 4. Installed and uninstalled with nothing of the operator's -------------------------

step "Installed again without the operator's files, then uninstalled"
rm -rf "$instdir"
untouched="$(snapshot "$profile")"
status=0
"$wine" "$setup" /S >"$work/setup.out" 2>&1 || status=$?
[[ "$status" == 0 ]] || fail "the second silent installation ended with $status: $(cat "$work/setup.out")"
[[ -f "$instdir/Configurator/vorda-configurator.exe" ]] || fail "the second installation installed nothing"
uninstall
expect_profile "an uninstallation with nothing of the operator's left something behind" "$untouched"
echo "uninstalled: not even the installation's folder is left"

end_wine
rm -rf "$work"
echo "windows-installer: passed"
