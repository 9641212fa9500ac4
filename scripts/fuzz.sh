#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for the given number of seconds
# from the seed corpus. Fails on any finding; the input that caused it is
# left in build/fuzz/findings/ (add it to fuzz/corpus/ as a regression case
# once fixed).
#   scripts/fuzz.sh [SECONDS]     default 60
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"
findings=build/fuzz/findings
mkdir -p "$findings"
for fuzzer in frame_fuzzer; do
  work=build/fuzz/corpus-$fuzzer
  mkdir -p "$work"
  echo "fuzz: $fuzzer for ${seconds}s"
  build/fuzz/fuzz/$fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$work" fuzz/corpus 2>build/fuzz/$fuzzer.log ||
    { tail -n 40 build/fuzz/$fuzzer.log; echo "fuzz: $fuzzer found a problem; see $findings/"; exit 1; }
  grep -E 'stat::number_of_executed_units|Done' build/fuzz/$fuzzer.log | tr '\n' ' '; echo
done
