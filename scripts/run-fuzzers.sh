#!/usr/bin/env bash
# Runs every libFuzzer program of a fuzz build for FUZZ_SECONDS each, seeded from the files that
# fuzz/<name>.seeds lists (one path or glob per line, relative to the project root), with
# fuzz/<name>.dict as dictionary when present. A crash fails the run.
set -euo pipefail
build_dir=$(cd "${1:?usage: run-fuzzers.sh <fuzz-build-dir>}" && pwd)
seconds=${FUZZ_SECONDS:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for target in "$build_dir"/fuzz/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  if [ -f "$root/fuzz/$name.seeds" ]; then
    while IFS= read -r pattern; do
      [ -z "$pattern" ] && continue
      case "$pattern" in \#*) continue ;; esac
      for seed in $root/$pattern; do
        [ -f "$seed" ] && cp "$seed" "$corpus/" || true
      done
    done < "$root/fuzz/$name.seeds"
  fi
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  echo "== $name for ${seconds}s"
  if ! (cd "$corpus" && "$target" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=0 -close_fd_mask=3 "$corpus" >"$corpus/log" 2>&1); then
    echo "!! $name failed:"; tail -n 60 "$corpus/log"; status=1
  else
    tail -n 1 "$corpus/log"
  fi
  rm -rf "$corpus"
done
exit $status
