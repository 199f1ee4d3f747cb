#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a short while on a temporary copy of its
# seed corpus, two at a time. Fails on any crash, leak, time-out or memory blow-up and keeps the
# finding; prints how many runs each target made.
#   scripts/run-fuzz.sh [--no-build]      seconds per target: KV_FUZZ_SECONDS (default 30)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${KV_FUZZ_SECONDS:-30}"
if [ "${1:-}" != "--no-build" ]; then
  cmake --preset fuzz
  cmake --build --preset fuzz -j2
fi
list="build/fuzz/fuzzers.txt"
mapfile -t fuzzers < "$list"

# The configuration and sysfs targets write files on every run: keep them in memory when possible.
base="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work="$(mktemp -d "$base/kv-fuzz-XXXXXX")"
# One input may take at most 10 s; past 2 GiB the target counts as blown up.
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

# Runs one target in its own folder: its corpus copy, its findings and any files it makes.
run_one() {
  local name="$1" binary="$2" corpus="$3" suppressions="$4"
  local dir="$work/$name"
  mkdir -p "$dir/tmp" "$dir/corpus"
  cp -r "$corpus/." "$dir/corpus/"
  local lsan=""
  [ -n "$suppressions" ] && lsan="suppressions=$suppressions"
  (cd "$dir" && TMPDIR="$dir/tmp" LSAN_OPTIONS="$lsan" QT_QPA_PLATFORM=offscreen \
    "$binary" "${options[@]}" -artifact_prefix="$dir/" corpus > "$dir/log" 2>&1)
}

failed=()
report() {
  local name="$1" status="$2"
  local runs rate
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name/log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$name/log")"
  if [ "$status" -eq 0 ]; then
    echo "fuzz $name: ${runs:-?} runs in ${seconds} s (${rate:-?}/s), no finding"
  else
    failed+=("$name")
    echo "fuzz $name: FINDING (exit $status) after ${runs:-?} runs; log and input in $work/$name"
    grep -E "ERROR|invariant broken|runtime error|Test unit written" "$work/$name/log" | head -20 || true
  fi
}

for ((i = 0; i < ${#fuzzers[@]}; i += 2)); do
  pids=()
  names=()
  for line in "${fuzzers[@]:i:2}"; do
    read -r name binary corpus suppressions <<< "$line"
    run_one "$name" "$binary" "$corpus" "${suppressions:-}" &
    pids+=("$!")
    names+=("$name")
  done
  for j in "${!pids[@]}"; do
    status=0
    wait "${pids[$j]}" || status=$?
    report "${names[$j]}" "$status"
  done
done

if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]} (kept in $work)"
  exit 1
fi
rm -rf "$work"
echo "fuzz: ${#fuzzers[@]} targets, no finding"
