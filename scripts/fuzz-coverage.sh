#!/usr/bin/env bash
# Line coverage of src/ by the fuzz corpus (clang source-based coverage):
# builds the fuzz target with coverage mapping in build/fuzz-coverage, runs
# every input of build/fuzz/corpus and fuzz/corpus once on each instruction
# set the machine has, and prints llvm-cov's report per file of src/ (the
# HTML version goes to build/fuzz-coverage/html/). Run scripts/fuzz.sh first
# to grow the corpus.
#   scripts/fuzz-coverage.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/fuzz-coverage
flags="-O1 -g -fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping"
cmake --preset fuzz -B "$dir" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target peq_fuzzer
fuzzer=$dir/fuzz/peq_fuzzer
rm -f "$dir"/*.profraw
mkdir -p build/fuzz/corpus
for isa in reference sse4.1 avx2 avx512; do
  PEQ_ISA=$isa LLVM_PROFILE_FILE=/dev/null "$fuzzer" -runs=0 >/dev/null 2>&1 ||
    { echo "coverage: no $isa path here"; continue; }
  PEQ_ISA=$isa LLVM_PROFILE_FILE="$dir/$isa.profraw" "$fuzzer" -runs=0 build/fuzz/corpus fuzz/corpus \
    >"$dir/$isa.log" 2>&1
done
llvm-profdata merge -sparse "$dir"/*.profraw -o "$dir/corpus.profdata"
llvm-cov report "$fuzzer" -instr-profile="$dir/corpus.profdata" "$PWD/src"
llvm-cov show "$fuzzer" -instr-profile="$dir/corpus.profdata" -format=html \
  -output-dir="$dir/html" "$PWD/src" >/dev/null
echo "coverage: per-line view in $dir/html/index.html"
