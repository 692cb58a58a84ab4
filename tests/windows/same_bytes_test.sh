#!/usr/bin/env bash
# blobmerge and blob2bmp built for Windows, run under Wine, against the same programs built
# for Linux, on one recording made here: two video parts whose frames interleave, one table
# with CR LF line ends, damaged frames among whole ones. The merged blob and every BMP frame must be the
# same bytes; the merged table is text and ends its lines the platform's way, so the Windows
# one must be the Linux one with every LF written as CR LF. Exit statuses must agree too.
#
# Usage: same_bytes_test.sh LINUX_TOOLS_DIR WINDOWS_TOOLS_DIR WINE
set -euo pipefail

linux_tools="$1"
windows_tools="$2"
wine="$3"

work="$(mktemp -d "${TMPDIR:-/tmp}/vorda-same-bytes.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Frames: JPEG pictures of a moving test pattern, each differing from the next.
ffmpeg -loglevel error -f lavfi -i testsrc=size=96x64:rate=10 -frames:v 9 -q:v 4 frame%d.jpg

# A part: a blob of (64-bit little-endian length, JPEG) records and its table.
# make_part NAME LINE_END INDEX:FILE...
make_part() {
  local name="$1" line_end="$2"
  shift 2
  : >"$name.blob"
  printf 'Time;ImageIndex;ImageOffset;Exposure%s' "$line_end" >"$name.supp"
  local entry index file offset
  for entry in "$@"; do
    index="${entry%%:*}"
    file="${entry#*:}"
    offset="$(stat -c %s "$name.blob")"
    perl -e 'print pack("Q<", -s $ARGV[0])' "$file" >>"$name.blob"
    cat "$file" >>"$name.blob"
    printf '%s;%s;%s;1/60%s' "$((1000 + index))" "$index" "$offset" "$line_end" >>"$name.supp"
  done
}

# Frames whose JPEG data is cut short: blob2bmp reports each and goes on with the next, which
# must come out whole whichever decoder takes it.
head -c 200 frame3.jpg >damaged3.jpg
head -c 200 frame6.jpg >damaged6.jpg
make_part part0 $'\n' 1:frame1.jpg 3:damaged3.jpg 5:frame5.jpg 7:frame7.jpg 9:frame9.jpg
make_part part1 $'\r\n' 2:frame2.jpg 4:frame4.jpg 6:damaged6.jpg 8:frame8.jpg
parts=(part0.blob part0.supp part1.blob part1.supp)

run() {  # run STATUS_VAR COMMAND...
  local -n status_var="$1"
  shift
  set +e
  "$@" >/dev/null 2>>tools.log
  status_var=$?
  set -e
}

run merge_linux "$linux_tools/blobmerge" linux.blob linux.supp "${parts[@]}"
run merge_windows "$wine" "$windows_tools/blobmerge.exe" windows.blob windows.supp "${parts[@]}"
[[ "$merge_linux" == 0 && "$merge_windows" == 0 ]] ||
  fail "blobmerge ended with $merge_linux on Linux, $merge_windows on Windows: $(cat tools.log)"

cmp linux.blob windows.blob || fail "the merged blobs differ"
[[ "$(stat -c %s linux.blob)" -gt 0 ]] || fail "the merged blob is empty"
cmp <(sed 's/$/\r/' linux.supp) windows.supp ||
  fail "the Windows table is not the Linux one with CR LF line ends"
[[ "$(wc -l <linux.supp)" == 10 ]] || fail "the merged table has not 9 frames: $(cat linux.supp)"

mkdir linux windows
run convert_linux "$linux_tools/blob2bmp" linux.blob linux/img_%05d.bmp
run convert_windows "$wine" "$windows_tools/blob2bmp.exe" windows.blob 'windows\img_%05d.bmp'
[[ "$convert_linux" == "$convert_windows" ]] ||
  fail "blob2bmp ended with $convert_linux on Linux, $convert_windows on Windows: $(cat tools.log)"

linux_frames="$(cd linux && ls)"
windows_frames="$(cd windows && ls)"
[[ "$linux_frames" == "$windows_frames" ]] ||
  fail "other frame files: Linux [$linux_frames], Windows [$windows_frames]"
[[ "$(wc -w <<<"$linux_frames")" == 7 ]] || fail "expected 7 whole frames, got [$linux_frames]"
for frame in $linux_frames; do
  cmp "linux/$frame" "windows/$frame" || fail "$frame differs"
done
echo "same bytes: merged blob, table (line ends aside) and $(wc -w <<<"$linux_frames") BMP frames"
