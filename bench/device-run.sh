# shellcheck shell=bash
# A benchmark run against the simulated device: its working folder WS and the device both end
# however the script ends (exit, Ctrl+C, a kill). Sourced after scripts/simulated-device.sh:
#
#   source bench/device-run.sh
#   WS="$(mktemp -d …)"     # removed by stop_run, as is the device
#   stop_run                # between runs, to start the next one afresh

WS=""
# shellcheck disable=SC2317  # called from the trap and between runs
stop_run() {
  sim_stop
  if [[ -n "$WS" ]]; then
    rm -rf "$WS"
    WS=""
  fi
}
trap stop_run EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
