# shellcheck shell=bash
# The resident memory of a program and everything it started, summed, for the benchmarks that
# run the real window with its tools. Sourced:
#
#   source bench/tree-memory.sh
#   watch_tree_memory PROGRAM PEAK_FILE &   # then start PROGRAM (by its full path)
#   ...; wait $!                            # PEAK_FILE: the largest sum, in KiB
#
# It finds the newest process whose command line starts with PROGRAM (waiting up to 10 s for
# it), then sums the resident size of it and of its descendants every 0.2 s until it ends, and
# writes the largest sum to PEAK_FILE. Nothing is written when the program never started.

watch_tree_memory() {
  local program="$1" peak_file="$2" root="" peak=0 total
  for _ in $(seq 100); do
    root="$(pgrep -n -f "^$program" || true)"
    [[ -n "$root" ]] && break
    sleep 0.1
  done
  [[ -n "$root" ]] || return 0
  while kill -0 "$root" 2>/dev/null; do
    total="$(ps -e -o pid=,ppid=,rss= | awk -v root="$root" '
      { parent[$1] = $2; rss[$1] = $3 }
      END {
        for (p in rss) {
          for (q = p; q != "" && q != 0 && q != 1; q = parent[q])
            if (q == root) { sum += rss[p]; break }
        }
        print sum + 0
      }')"
    (( total > peak )) && peak=$total
    sleep 0.2
  done
  echo "$peak" > "$peak_file"
}
