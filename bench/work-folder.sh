# shellcheck shell=bash
# Where a benchmark's temporary folder goes. Sourced:
#
#   source bench/work-folder.sh
#   parent="$(bench_work_parent NEED_KIB)"
#
# On tmpfs (/dev/shm) when it has NEED_KIB free and the free memory holds them with 2 GiB to
# spare for the tools (tmpfs keeps its files in memory), so that the disk's own pace stays out
# of the figures; otherwise in $TMPDIR (or /tmp), after saying why on standard error.

bench_work_parent() {
  local need_kib="$1" parent="${TMPDIR:-/tmp}" shm_kib memory_kib
  if [[ -d /dev/shm && -w /dev/shm ]]; then
    shm_kib="$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')"
    memory_kib="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)"
    if ((shm_kib >= need_kib && memory_kib >= need_kib + 2 * 1024 * 1024)); then
      echo /dev/shm
      return
    fi
    echo "== /dev/shm: $((shm_kib / 1024)) MiB free, $((memory_kib / 1024)) MiB of memory" \
      "available, $((need_kib / 1024)) MiB needed: working in $parent instead" >&2
  fi
  echo "$parent"
}
