#!/usr/bin/env bash
# Times blobmerge against cat writing the same bytes, and measures blobmerge's peak memory.
# Builds a Release build in build/bench, writes a made-up recording of three parts (frames of
# about 200 KB, indexes interleaved) to a temporary folder for each size, and removes it
# afterwards.
#
#   bench/run-merge.sh                   # 1 GiB and 2 GiB, 15 runs each
#   bench/run-merge.sh --sizes "1" --runs 9
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT="$(pwd -P)"

SIZES_GIB="1 2"
# Single runs vary a lot on a shared virtual machine; the medians settle at about 15.
RUNS=15
while [[ $# -gt 0 ]]; do
  case "$1" in
    --sizes) SIZES_GIB="$2"; shift 2 ;;
    --runs)  RUNS="$2"; shift 2 ;;
    *) echo "usage: $0 [--sizes \"1 2\"] [--runs 15]" >&2; exit 2 ;;
  esac
done

echo "== Building (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDA_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target blobmerge
BLOBMERGE="$(find "$ROOT/build/bench" -type f -name blobmerge -perm -u+x | head -n1)"
if [[ -z "$BLOBMERGE" ]]; then
  echo "run-merge.sh: blobmerge was not built" >&2
  exit 1
fi
GENERATOR="$ROOT/build/bench/merge_bench_data"
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra bench/merge_bench_data.cpp -o "$GENERATOR"

WS="$(mktemp -d "${TMPDIR:-/tmp}/vorda-merge-bench-XXXXXX")"
trap 'rm -rf "$WS"' EXIT

now_ns() { date +%s%N; }

median() {
  sort -n | awk '{ v[NR] = $1 }
    END { printf "%.0f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Peak resident memory of one blobmerge run, in KiB.
peak_rss_kib() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f "%M" -o "$WS/rss" "$@" >/dev/null
    cat "$WS/rss"
  else
    # Without GNU time: the high-water mark the kernel keeps, read until the process ends.
    "$@" >/dev/null &
    local pid=$! peak=0 hwm
    while kill -0 "$pid" 2>/dev/null; do
      hwm="$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
      [[ -n "$hwm" && "$hwm" -gt "$peak" ]] && peak="$hwm"
      sleep 0.01
    done
    wait "$pid"
    echo "$peak"
  fi
}

memory="$(awk '/MemTotal/ { printf "%.0f GB RAM", $2 / 1e6 }' /proc/meminfo)"
filesystem="$(df --output=source,fstype "$WS" | tail -n1 | awk '{ print $2 " on " $1 }')"
echo "== Machine: $(nproc) cores, $memory, $(uname -sr), $filesystem, $(cat --version | head -n1)"

for size_gib in $SIZES_GIB; do
  bytes=$((size_gib * 1024 * 1024 * 1024))
  # Inputs, one output of each kind at a time, and some room to spare.
  need_kib=$((bytes * 2 / 1024 + 1024 * 1024))
  avail_kib="$(df -k --output=avail "$WS" | tail -n1 | tr -d ' ')"
  if [[ "$avail_kib" -lt "$need_kib" ]]; then
    echo "run-merge.sh: $size_gib GiB needs $((need_kib / 1024)) MiB free in $WS," \
      "there are $((avail_kib / 1024)) MiB" >&2
    exit 1
  fi

  echo "== $size_gib GiB: writing the parts"
  rm -f "$WS"/*
  "$GENERATOR" "$WS" "$bytes" 3 200000
  parts=("$WS/part0.blob" "$WS/part0.supp" "$WS/part1.blob" "$WS/part1.supp"
         "$WS/part2.blob" "$WS/part2.supp")
  blobs=("$WS/part0.blob" "$WS/part1.blob" "$WS/part2.blob")
  frames=$(( $(cat "$WS"/part*.supp | wc -l) - 3 ))
  # Read once, so every run finds the inputs in the page cache.
  cat "${parts[@]}" >/dev/null

  # Every timed command starts alike: the previous output deleted and nothing left to write
  # back. (With the other command's output left in place, one side ran up to twice as slow
  # here, whichever it was.)
  fresh_start() { rm -f "$WS/cat.out" "$WS/out.blob" "$WS/out.supp"; sync; }
  time_cat() {
    fresh_start
    local start; start=$(now_ns)
    cat "${blobs[@]}" >"$WS/cat.out"
    cat_ns+=($(( $(now_ns) - start )))
  }
  time_merge() {
    fresh_start
    local start; start=$(now_ns)
    "$BLOBMERGE" "$WS/out.blob" "$WS/out.supp" "${parts[@]}"
    merge_ns+=($(( $(now_ns) - start )))
  }
  # One untimed round first: the first writes of that much after the inputs were written
  # were the slowest by far, for both commands.
  time_cat
  time_merge
  cat_ns=()
  merge_ns=()
  for ((run = 1; run <= RUNS; ++run)); do
    # Taking turns at going first, so neither profits from the order.
    if (( run % 2 )); then time_cat; time_merge; else time_merge; time_cat; fi
  done

  # One more run, untimed, for the peak memory; its output is checked for every frame.
  fresh_start
  rss_kib="$(peak_rss_kib "$BLOBMERGE" "$WS/out.blob" "$WS/out.supp" "${parts[@]}")"

  merged_bytes=$(stat -c %s "$WS/out.blob")
  merged_lines=$(( $(wc -l <"$WS/out.supp") - 1 ))
  input_bytes=$(( $(stat -c %s "${blobs[@]}" | paste -sd+) ))
  if [[ "$merged_bytes" -ne "$input_bytes" || "$merged_lines" -ne "$frames" ]]; then
    echo "run-merge.sh: merged $merged_bytes bytes in $merged_lines lines," \
      "expected $input_bytes bytes in $frames lines" >&2
    exit 1
  fi

  cat_median=$(printf '%s\n' "${cat_ns[@]}" | median)
  merge_median=$(printf '%s\n' "${merge_ns[@]}" | median)
  cat_min=$(printf '%s\n' "${cat_ns[@]}" | sort -n | head -n1)
  merge_min=$(printf '%s\n' "${merge_ns[@]}" | sort -n | head -n1)
  awk -v size="$size_gib" -v bytes="$input_bytes" -v frames="$frames" -v runs="$RUNS" \
      -v c="$cat_median" -v m="$merge_median" -v cmin="$cat_min" -v mmin="$merge_min" \
      -v rss="$rss_kib" -v cats="${cat_ns[*]}" -v merges="${merge_ns[*]}" '
  function in_ms(list,    values, n, i, text) {
    n = split(list, values, " ")
    for (i = 1; i <= n; ++i) text = text sprintf("%s%.0f", i > 1 ? " " : "", values[i] / 1e6)
    return text
  }
  BEGIN {
    printf "   %.0f bytes, %d frames, %d runs each\n", bytes, frames, runs
    printf "   cat runs (ms):       %s\n", in_ms(cats)
    printf "   blobmerge runs (ms): %s\n", in_ms(merges)
    printf "   %d GiB: cat median %.0f ms, blobmerge median %.0f ms, ratio %.3f (target <= 1.10)\n",
           size, c / 1e6, m / 1e6, m / c
    printf "   %d GiB: cat fastest %.0f ms, blobmerge fastest %.0f ms, ratio %.3f\n",
           size, cmin / 1e6, mmin / 1e6, mmin / cmin
    printf "   %d GiB: blobmerge peak RSS %.1f MiB (target < 16 MiB)\n", size, rss / 1024
  }'
  rm -f "$WS"/*
done
