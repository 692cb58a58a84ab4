#!/usr/bin/env bash
# Runs one fuzz target for a fixed time from its seeds, in a corpus folder of its own that is
# removed afterwards. A crash, a leak or a timeout fails the run and leaves the input that
# caused it beside the corpus, named in libFuzzer's report.
# Usage: run-fuzz-target.sh TARGET SEED_FOLDER SECONDS [more libFuzzer options]
set -euo pipefail
target="$1"; seeds="$2"; seconds="$3"; shift 3
work="$(mktemp -d "${TMPDIR:-/tmp}/vorda-fuzz-XXXXXX")"
trap 'rm -rf "$work/corpus"' EXIT
mkdir -p "$work/corpus"
seed_args=()
[[ -d "$seeds" ]] && seed_args=("$seeds")
status=0
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$@" "$work/corpus" "${seed_args[@]}" || status=$?
if [[ "$status" -ne 0 ]]; then
  echo "fuzz target failed; the input that shows it is in $work" >&2
else
  rm -rf "$work"
fi
exit "$status"
