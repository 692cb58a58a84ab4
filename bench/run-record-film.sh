#!/usr/bin/env bash
# Times the ways from a recording's video parts to a film, side by side on one recording
# (600 JPEG frames of 1920x1080, 20 s at 30 frames a second, in two video parts with interleaved
# indexes), all with the program's default ffmpeg options:
#
#   a. the encoder alone: ffmpeg encoding the same frames from raw yuv420p video in memory, the
#      least any route to a film can take;
#   b. the three presses of today: blobmerge, blob2bmp into BMP files, ffmpeg from the BMP files;
#   c. the merged blob's JPEG frames through a pipe into ffmpeg (image2pipe, mjpeg);
#   d. the JPEG stream: blob2bmp --jpeg-stream from the video parts into ffmpeg's mjpeg pipe
#      (the one press before it took raw pictures);
#   e. the one press: blob2bmp --yuv-size, then blob2bmp --yuv-stream from the video parts into
#      ffmpeg's rawvideo input (skipped while blob2bmp has no such option).
#
# (d) and (e) are joined as the program joins them, through its own pipe (bench/joined_tools),
# not the shell's smaller one; (c) is the shell's plain "|".
#
# For each film: wall and CPU time, both as ratios to (a), PSNR against the frames and the
# number of frames in it; for (e) also the largest resident memory of blob2bmp beside ffmpeg's.
# --cores 0,1 runs every command under taskset -c 0,1 (the encoder alone too); --routes picks
# some of a..e (a is always run: the ratios need it). Builds a Release build in build/bench, works in a temporary folder on tmpfs
# (/dev/shm) when the files fit in it and in the free memory, and removes the folder afterwards.
#
#   bench/run-record-film.sh                                  # 600 frames, 1920x1080, 1 run
#   bench/run-record-film.sh --runs 3 --frames 300 --size 1280x720 --parts 3
#   bench/run-record-film.sh --pictures pattern    # ffmpeg's testsrc2, one JPEG per frame
#
# The pictures: "device" (the default) are the simulated device's long-recording pictures, a
# few detailed pictures used in turn; "pattern" is ffmpeg's moving test pattern (testsrc2),
# every frame its own, written as JPEG at the quality of a phone camera's video frames.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

FRAMES=600
SIZE=1920x1080
PARTS=2
RUNS=1
PICTURES=device
CORES=""
PICKED=abcde
usage() {
  echo "usage: $0 [--frames 600] [--size 1920x1080] [--parts 2] [--runs 1]" \
    "[--pictures device|pattern] [--cores 0,1] [--routes abcde]" >&2
  exit 2
}
while [[ $# -gt 0 ]]; do
  [[ $# -ge 2 ]] || usage
  case "$1" in
    --frames) FRAMES="$2" ;;
    --size)   SIZE="$2" ;;
    --parts)  PARTS="$2" ;;
    --runs)   RUNS="$2" ;;
    --pictures) PICTURES="$2" ;;
    --cores) CORES="$2" ;;
    --routes) PICKED="$2" ;;
    *) usage ;;
  esac
  shift 2
done
number='^[1-9][0-9]{0,6}$'
[[ "$FRAMES" =~ $number && "$PARTS" =~ $number && "$RUNS" =~ $number &&
   "$SIZE" =~ ^[1-9][0-9]{0,3}x[1-9][0-9]{0,3}$ &&
   ( "$PICTURES" == device || "$PICTURES" == pattern ) &&
   ( -z "$CORES" || "$CORES" =~ ^[0-9]+([,-][0-9]+)*$ ) && "$PICKED" =~ ^[a-e]+$ ]] || usage

WIDTH="${SIZE%x*}"
HEIGHT="${SIZE#*x}"

FFMPEG="$(command -v ffmpeg)" || { echo "run-record-film.sh: ffmpeg not found" >&2; exit 1; }
FFPROBE="$(command -v ffprobe)" || { echo "run-record-film.sh: ffprobe not found" >&2; exit 1; }

# The defaults of the window's two ffmpeg fields, read from the program, so that every film here
# is encoded as the program encodes it.
default_options() {
  tr '\n' ' ' <"$ROOT/src/video/video_section.cpp" |
    sed -n "s/.*$1\[\] *= *\"\([^\"]*\)\";.*/\1/p"
}
read -ra INPUT_OPTIONS <<<"$(default_options kDefaultFfmpegInput)"
read -ra OUTPUT_OPTIONS <<<"$(default_options kDefaultFfmpegOutput)"
if [[ ${#INPUT_OPTIONS[@]} -eq 0 || ${#OUTPUT_OPTIONS[@]} -eq 0 ]]; then
  echo "run-record-film.sh: the default ffmpeg options were not found in" \
    "src/video/video_section.cpp" >&2
  exit 1
fi
# Raw video takes the frame rate only: the input options may hold image-sequence options.
RATE=25  # ffmpeg's own for image input
for ((i = 0; i + 1 < ${#INPUT_OPTIONS[@]}; ++i)); do
  if [[ "${INPUT_OPTIONS[i]}" == -framerate || "${INPUT_OPTIONS[i]}" == -r ]]; then
    RATE="${INPUT_OPTIONS[i + 1]}"
  fi
done

echo "== Building (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF \
  -DVORDA_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target blobmerge blob2bmp film_bench_parts blob_jpegs joined_tools
BLOBMERGE="$ROOT/build/bench/tools/blobmerge"
BLOB2BMP="$ROOT/build/bench/tools/blob2bmp"
PARTS_WRITER="$ROOT/build/bench/bench/film_bench_parts"
BLOB_JPEGS="$ROOT/build/bench/bench/blob_jpegs"
JOINED="$ROOT/build/bench/bench/joined_tools"
for program in "$BLOBMERGE" "$BLOB2BMP" "$PARTS_WRITER" "$BLOB_JPEGS" "$JOINED"; do
  [[ -x "$program" ]] || { echo "run-record-film.sh: $program was not built" >&2; exit 1; }
done

# At once on disk: the parts and two merged blobs (well under a byte a pixel as JPEG), the raw
# frames (1.5 bytes a pixel) and every frame as a BMP (3 bytes a pixel): 6 bytes a pixel leaves
# room for the films.
need_kib=$((FRAMES * WIDTH * HEIGHT * 6 / 1024))
# shellcheck source=bench/work-folder.sh
source "$ROOT/bench/work-folder.sh"
parent="$(bench_work_parent "$need_kib")"
WS="$(mktemp -d "$parent/vorda-record-film-XXXXXX")"
trap 'rm -rf "$WS"' EXIT
free_kib="$(df -Pk "$WS" | awk 'NR == 2 { print $4 }')"
if ((free_kib < need_kib)); then
  echo "run-record-film.sh: $((need_kib / 1024)) MiB needed in $WS, $((free_kib / 1024)) MiB" \
    "free" >&2
  exit 1
fi

memory="$(awk '/MemTotal/ { printf "%.0f GB RAM", $2 / 1e6 }' /proc/meminfo)"
filesystem="$(df --output=fstype "$WS" | tail -n1)"
echo "== Machine: $(nproc) cores, $memory, $(uname -sr), $filesystem ($parent)," \
  "$("$FFMPEG" -version | sed -n 's/^\(ffmpeg version [^ ]*\).*/\1/p')"
echo "== Load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== Cores: ${CORES:-all ($(nproc))}"
echo "== ffmpeg input options:  ${INPUT_OPTIONS[*]}"
echo "== ffmpeg output options: ${OUTPUT_OPTIONS[*]}"

# ---- The recording and its frames as raw video ----------------------------------------------

echo "== Writing $FRAMES frames of $SIZE in $PARTS video parts ($PICTURES pictures)"
mkdir "$WS/parts"
if [[ "$PICTURES" == pattern ]]; then
  mkdir "$WS/pattern"
  "$FFMPEG" -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$SIZE:rate=30" \
    -frames:v "$FRAMES" -pix_fmt yuvj420p -q:v 2 "$WS/pattern/f%06d.jpg"
  "$PARTS_WRITER" "$WS/parts" "$FRAMES" "$SIZE" "$PARTS" "$WS/pattern"
  rm -rf "$WS/pattern"
else
  "$PARTS_WRITER" "$WS/parts" "$FRAMES" "$SIZE" "$PARTS"
fi
PART_FILES=()
for ((k = 0; k < PARTS; ++k)); do PART_FILES+=("$WS/parts/part$k.blob" "$WS/parts/part$k.supp"); done
recording_bytes=$(( $(stat -c %s "$WS"/parts/*.blob | paste -sd+) ))

# A merged blob of its own for (c), so that (c) does not depend on what (b) left behind.
"$BLOBMERGE" "$WS/merged.blob" "$WS/merged.supp" "${PART_FILES[@]}" >/dev/null
merged_frames=$(($(wc -l <"$WS/merged.supp") - 1))
if [[ "$merged_frames" -ne "$FRAMES" ]]; then
  echo "run-record-film.sh: the merged table has $merged_frames frames, not $FRAMES" >&2
  exit 1
fi

# The frames decoded once, as the encoder alone reads them and as every film is compared with.
echo "== Decoding the frames to raw yuv420p"
"$BLOB_JPEGS" "$WS/merged.blob" |
  "$FFMPEG" -hide_banner -loglevel error -f image2pipe -c:v mjpeg -i - -fps_mode passthrough \
    -f rawvideo -pix_fmt yuv420p -y "$WS/frames.yuv"
raw_bytes="$(stat -c %s "$WS/frames.yuv")"
if [[ "$raw_bytes" -ne $((FRAMES * WIDTH * HEIGHT * 3 / 2)) ]]; then
  echo "run-record-film.sh: the raw video holds $raw_bytes bytes, not $FRAMES frames" >&2
  exit 1
fi
awk -v frames="$FRAMES" -v bytes="$recording_bytes" -v raw="$raw_bytes" 'BEGIN {
  printf "   recording %.0f MB (%.0f kB a frame), raw video %.2f GB\n",
    bytes / 1e6, bytes / frames / 1e3, raw / 1e9 }'

# ---- The routes -------------------------------------------------------------------------------

# Each timed command's "wall user sys" seconds (the shell's `time`: a pipeline's children count
# in its CPU time) are appended to TIMES[name]; its output goes to $WS/name.log.
declare -A TIMES=()
TIMEFORMAT='%3R %3U %3S'
timed() {
  local name="$1" measured
  shift
  if ! measured="$( { time "$@" >"$WS/$name.log" 2>&1 </dev/null; } 2>&1)"; then
    echo "run-record-film.sh: $name failed; its last lines:" >&2
    tail -n 5 "$WS/$name.log" >&2
    exit 1
  fi
  TIMES[$name]+="$measured;"
}

route_a() {
  "$FFMPEG" -f rawvideo -pix_fmt yuv420p -s "$SIZE" -framerate "$RATE" -i "$WS/frames.yuv" \
    "${OUTPUT_OPTIONS[@]}" -y "$WS/a.mpeg"
}

b_merge() { "$BLOBMERGE" "$WS/b/merged.blob" "$WS/b/merged.supp" "${PART_FILES[@]}"; }
b_bmp() { "$BLOB2BMP" "$WS/b/merged.blob" "$WS/b/bmp/img_%05d.bmp"; }
b_ffmpeg() {
  "$FFMPEG" "${INPUT_OPTIONS[@]}" -i "$WS/b/bmp/img_%05d.bmp" "${OUTPUT_OPTIONS[@]}" \
    -y "$WS/b.mpeg"
}
route_b() {
  rm -rf "$WS/b"
  mkdir -p "$WS/b/bmp"
  timed b_merge b_merge
  timed b_bmp b_bmp
  timed b_ffmpeg b_ffmpeg
  BMP_BYTES="$(du -sb "$WS/b/bmp" | cut -f1)"
  BMP_FILES="$(find "$WS/b/bmp" -name 'img_*.bmp' | wc -l)"
  # As "Delete directory with BMPs" does; it also makes room for the other routes.
  rm -rf "$WS/b"
}

route_c() {
  "$BLOB_JPEGS" "$WS/merged.blob" |
    "$FFMPEG" "${INPUT_OPTIONS[@]}" -f image2pipe -c:v mjpeg -i - "${OUTPUT_OPTIONS[@]}" \
      -y "$WS/c.mpeg"
}

# ---- d. The JPEG stream, e. the one press ------------------------------------------------------
# (d): blob2bmp writing the recording's JPEG frames in the merge's order straight from the video
# parts, into the same ffmpeg as (c). (e): blob2bmp telling the first frame's size, then
# decoding every frame once into a raw yuv420p picture in video range, into ffmpeg's rawvideo
# input with the program's command line (src/video/raw_film_command.cpp). Each runs once
# blob2bmp names its option in its help. The help is taken whole first, so that grep stopping
# early cannot fail the pipeline.
blob2bmp_help="$("$BLOB2BMP" --help 2>&1 || true)"
JPEG_STREAM=""
grep -q -e '--jpeg-stream' <<<"$blob2bmp_help" && JPEG_STREAM=yes
ONE_PRESS=""
grep -q -e '--yuv-stream' <<<"$blob2bmp_help" && ONE_PRESS=yes
# The program's two routes, (d) and (e), join their tools through its own pipe (joined_tools).
route_d() {
  "$JOINED" "$BLOB2BMP" --jpeg-stream --parts "${PART_FILES[@]}" -- \
    "$FFMPEG" "${INPUT_OPTIONS[@]}" -f image2pipe -c:v mjpeg -i - "${OUTPUT_OPTIONS[@]}" \
      -y "$WS/d.mpeg"
}
# Memory: each tool under GNU time's %M (its largest resident set, in KiB), written to e.mem.
route_e() {
  local size
  size="$("$BLOB2BMP" --yuv-size --parts "${PART_FILES[@]}")"
  "$JOINED" /usr/bin/time -f 'blob2bmp %M' -a -o "$WS/e.mem" \
    "$BLOB2BMP" --yuv-stream --parts "${PART_FILES[@]}" -- \
    /usr/bin/time -f 'ffmpeg %M' -a -o "$WS/e.mem" \
      "$FFMPEG" -f rawvideo -pix_fmt yuv420p -s "$size" "${INPUT_OPTIONS[@]}" -i - \
      -color_range tv -colorspace bt470bg "${OUTPUT_OPTIONS[@]}" -y "$WS/e.mpeg"
}
# -----------------------------------------------------------------------------------------------

# From here on this shell and all it starts keep to those cores (the routes are shell
# functions, which taskset itself cannot start).
[[ -n "$CORES" ]] && taskset -pc "$CORES" $$ >/dev/null
ROUTES=(a)
for route in b c d e; do
  [[ "$PICKED" == *"$route"* ]] || continue
  [[ "$route" == d && -z "$JPEG_STREAM" ]] && continue
  [[ "$route" == e && -z "$ONE_PRESS" ]] && continue
  ROUTES+=("$route")
done
[[ -x /usr/bin/time ]] || { echo "run-record-film.sh: GNU time (/usr/bin/time) not found" >&2; exit 1; }
for ((run = 1; run <= RUNS; ++run)); do
  # Taking turns at going first, so no route profits from the order.
  order=()
  for ((i = 0; i < ${#ROUTES[@]}; ++i)); do
    order+=("${ROUTES[(i + run - 1) % ${#ROUTES[@]}]}")
  done
  echo "== Run $run of $RUNS (${order[*]}), load $(cut -d' ' -f1-3 /proc/loadavg)"
  for route in "${order[@]}"; do
    rm -f "$WS/$route.mpeg"
    if [[ "$route" == b ]]; then route_b; else timed "$route" "route_$route"; fi
    [[ "$route" == e ]] && echo "   (e) largest resident sets (KiB): $(tr '\n' ' ' <"$WS/e.mem")"
    rm -f "$WS/e.mem"
  done
done
echo "== Load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- Checking the films of the last run -------------------------------------------------------

echo "== Comparing the films with the frames"
film_frames() {
  "$FFPROBE" -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of default=noprint_wrappers=1:nokey=1 "$1"
}
# Film frame n is compared with frame n: the film is decoded to raw video first, every decoded
# frame passed on as it comes. The MPEG program stream leaves some frames without a time, and
# pairing the frames by the times ffmpeg guesses for those (or numbers them by) put a few
# frames next to their neighbours.
film_psnr() {
  "$FFMPEG" -hide_banner -nostdin -i "$1" -fps_mode passthrough \
    -f rawvideo -pix_fmt yuv420p - 2>>"$WS/decode.log" |
    "$FFMPEG" -hide_banner -f rawvideo -pix_fmt yuv420p -s "$SIZE" -i - \
      -f rawvideo -pix_fmt yuv420p -s "$SIZE" -i "$WS/frames.yuv" -lavfi '[0:v][1:v]psnr' \
      -f null - 2>&1 | sed -n 's/.*PSNR .* average:\([^ ]*\) .*/\1/p' | tail -n1
}
declare -A PSNR=() COUNT=()
for route in "${ROUTES[@]}"; do
  COUNT[$route]="$(film_frames "$WS/$route.mpeg")"
  PSNR[$route]="$(film_psnr "$WS/$route.mpeg" | awk '{ printf($1 ~ /^[0-9.]+$/ ? "%.1f" : "%s", $1) }')"
done

# ---- The table --------------------------------------------------------------------------------

# "wall user sys;" per run -> "median-wall median-cpu all-walls"
summary() {
  tr ';' '\n' <<<"$1" | awk 'NF == 3 { wall[++n] = $1; cpu[n] = $2 + $3 }
    function median(v, n,    i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) {
        t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
      for (i = 1; i <= n; ++i) walls = walls sprintf("%s%.1f", i > 1 ? " " : "", wall[i])
      printf "%.2f %.2f %s\n", median(wall, n), median(cpu, n), walls
    }'
}
# The three steps of (b) added up run by run.
b_total=""
IFS=';' read -ra merges <<<"${TIMES[b_merge]:-}"
IFS=';' read -ra bmps <<<"${TIMES[b_bmp]:-}"
IFS=';' read -ra encodes <<<"${TIMES[b_ffmpeg]:-}"
for ((i = 0; i < ${#merges[@]}; ++i)); do
  b_total+="$(awk -v m="${merges[i]}" -v p="${bmps[i]}" -v e="${encodes[i]}" 'BEGIN {
    split(m, x, " "); split(p, y, " "); split(e, z, " ")
    printf "%.3f %.3f %.3f", x[1] + y[1] + z[1], x[2] + y[2] + z[2], x[3] + y[3] + z[3] }');"
done
[[ -n "$b_total" ]] && TIMES[b]="$b_total"

read -r a_wall a_cpu _ <<<"$(summary "${TIMES[a]}")"
row() {  # row LABEL TIMES-KEY [ROUTE]
  local wall cpu walls ratio cpu_ratio
  [[ -n "${TIMES[$2]:-}" ]] || return 0
  read -r wall cpu walls <<<"$(summary "${TIMES[$2]}")"
  ratio="$(awk -v w="$wall" -v a="$a_wall" 'BEGIN { printf "%.2fx", w / a }')"
  cpu_ratio="$(awk -v c="$cpu" -v a="$a_cpu" 'BEGIN { printf "%.2fx", c / a }')"
  if [[ -n "${3:-}" ]]; then
    printf '%-34s %9s %9s %8s %8s %9s %7s   %s\n' "$1" "$wall s" "$cpu s" "$ratio" \
      "$cpu_ratio" "${PSNR[$3]:-?} dB" "${COUNT[$3]:-?}" "$walls"
  else
    printf '%-34s %9s %9s %8s %8s %9s %7s   %s\n' "$1" "$wall s" "$cpu s" "" "" "" "" "$walls"
  fi
}
echo
echo "$FRAMES frames of $SIZE, $PARTS parts, $RUNS run(s), cores ${CORES:-all};" \
  "times are medians (wall, CPU user+sys)"
printf '%-34s %9s %9s %8s %8s %9s %7s   %s\n' "route" "wall" "CPU" "wall/(a)" "CPU/(a)" "PSNR" \
  "frames" "wall of each run (s)"
row "a. encoder alone (raw in memory)" a a
if [[ -n "${TIMES[b]:-}" ]]; then
  row "b. merge + BMP files + ffmpeg" b b
  row "   blobmerge" b_merge
  row "   blob2bmp" b_bmp
  row "   ffmpeg from the BMP files" b_ffmpeg
  awk -v bytes="$BMP_BYTES" -v files="$BMP_FILES" 'BEGIN {
    printf "   BMP folder: %d files, %.2f GB (%.2f GiB)\n", files, bytes / 1e9, bytes / 2^30 }'
fi
row "c. JPEG frames through a pipe" c c
row "d. JPEG stream (--jpeg-stream)" d d
if [[ -n "$ONE_PRESS" ]]; then
  row "e. the one press (--yuv-stream)" e e
else
  echo "e. the one press: skipped, $BLOB2BMP has no --yuv-stream yet"
fi
