#!/usr/bin/env bash
# Runs every libFuzzer program of a fuzz build for FUZZ_SECONDS each (FUZZ_JOBS at a time), seeded
# from the files that fuzz/<name>.seeds lists (one path or glob per line, relative to the project
# root), with fuzz/<name>.dict as dictionary and the libFuzzer flags of fuzz/<name>.options (one a
# line, such as -max_len) when present. A crash fails the run; the input that crashed is copied to
# fuzz/crashers/<name>/, where it replays as a test of the normal builds once committed.
set -euo pipefail
build_dir=$(cd "${1:?usage: run-fuzzers.sh <fuzz-build-dir>}" && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() {
  local target=$1 name corpus
  name=$(basename "$target")
  corpus="$work/$name"
  mkdir -p "$corpus/seeds"
  if [ -f "$root/fuzz/$name.seeds" ]; then
    while IFS= read -r pattern; do
      [ -z "$pattern" ] && continue
      case "$pattern" in \#*) continue ;; esac
      for seed in $root/$pattern; do
        if [ -f "$seed" ]; then cp "$seed" "$corpus/seeds/"; fi
      done
    done < "$root/fuzz/$name.seeds"
  fi
  local flags=()
  [ -f "$root/fuzz/$name.dict" ] && flags+=(-dict="$root/fuzz/$name.dict")
  if [ -f "$root/fuzz/$name.options" ]; then
    while IFS= read -r option; do
      case "$option" in ''|\#*) continue ;; esac
      flags+=("$option")
    done < "$root/fuzz/$name.options"
  fi
  mkdir -p "$corpus/artifacts"
  if (cd "$corpus" && "$target" "${flags[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -close_fd_mask=3 -artifact_prefix="$corpus/artifacts/" "$corpus/seeds" \
        >"$corpus/log" 2>&1); then
    echo "== $name: $(grep -m1 '^stat::number_of_executed_units' "$corpus/log" | awk '{print $2}') inputs," \
         "$(grep -m1 '^stat::average_exec_per_sec' "$corpus/log" | awk '{print $2}') a second"
  else
    echo "!! $name failed:"; tail -n 60 "$corpus/log"
    mkdir -p "$root/fuzz/crashers/$name"
    for artifact in "$corpus"/artifacts/*; do
      [ -f "$artifact" ] || continue
      cp "$artifact" "$root/fuzz/crashers/$name/"
      echo "!! kept as fuzz/crashers/$name/$(basename "$artifact")"
    done
    return 1
  fi
}

pids=()
names=()
status=0
for target in "$build_dir"/fuzz/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$target" &
  pids+=($!)
  names+=("$(basename "$target")")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done
exit $status
