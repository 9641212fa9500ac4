#!/usr/bin/env bash
# Builds the libFuzzer target and runs it from the seed corpus on every
# instruction set this machine has (PEQ_ISA=reference, sse4.1, avx2, avx512), each for
# its share of the given seconds, and prints the runs done per set. Every
# frame and stage is also compared with the C reference in the same run.
# Fails on any finding; the input that caused it is left in
# build/fuzz/findings/ (add it to fuzz/corpus/ as a regression case once
# fixed). The grown corpus stays in build/fuzz/corpus/ for the next run.
# Then the conformance-set reader's target for a quarter of that time more.
#   scripts/fuzz.sh [SECONDS]     default 60
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
fuzzer=build/fuzz/fuzz/peq_fuzzer
findings=build/fuzz/findings
work=build/fuzz/corpus
mkdir -p "$findings" "$work"

# The fuzzer refuses to start when PEQ_ISA names a path the library cannot
# run here.
sets=()
for isa in reference sse4.1 avx2 avx512; do
  if PEQ_ISA=$isa "$fuzzer" -runs=0 >/dev/null 2>&1; then
    sets+=("$isa")
  else
    echo "fuzz: this CPU has no $isa path; skipped"
  fi
done
share=$(( seconds / ${#sets[@]} ))
(( share > 0 )) || share=1

for isa in "${sets[@]}"; do
  log=build/fuzz/peq_fuzzer-$isa.log
  echo "fuzz: peq_fuzzer on $isa for ${share}s"
  PEQ_ISA=$isa "$fuzzer" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$work" fuzz/corpus 2>"$log" ||
    { tail -n 40 "$log"; echo "fuzz: peq_fuzzer found a problem on $isa; see $findings/"; exit 1; }
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$')
  echo "fuzz: $isa: $runs runs in ${share}s, no findings"
done

# The conformance-set reader, for a quarter of the time more, seeded with
# the cases of a quick set this build generates.
set_seconds=$(( seconds / 4 ))
(( set_seconds > 0 )) || set_seconds=1
cmake --build build/fuzz -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target peq_set_fuzzer peq_vectors >/dev/null
rm -rf build/fuzz/set-quick build/fuzz/set-seeds
build/fuzz/conform/peq_vectors build/fuzz/set-quick --quick >/dev/null
fuzz/set_seeds.sh build/fuzz/set-quick build/fuzz/set-seeds
rm -rf build/fuzz/set-tmp
mkdir -p build/fuzz/set-corpus build/fuzz/set-tmp
log=build/fuzz/peq_set_fuzzer.log
echo "fuzz: peq_set_fuzzer for ${set_seconds}s"
TMPDIR=$PWD/build/fuzz/set-tmp build/fuzz/fuzz/peq_set_fuzzer -max_total_time="$set_seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 build/fuzz/set-corpus build/fuzz/set-seeds 2>"$log" ||
  { tail -n 40 "$log"; echo "fuzz: peq_set_fuzzer found a problem; see $findings/"; exit 1; }
runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$')
echo "fuzz: peq_set_fuzzer: $runs runs in ${set_seconds}s, no findings"

# The settings readers' targets, each for a tenth of the time.
scripts/fuzz-settings.sh "$seconds"
