#!/usr/bin/env bash
# Runs the benchmarks of a release build and writes their results as JSON
# into OUT, then prints a summary. What `make bench` runs after building.
#
#   bench/run.sh BUILD_DIR OUT_DIR
#
# 1. peq_bench (Google Benchmark): every frame path against the C reference
#    in the same run, medians of REPETITIONS runs (default 5) -> peq_bench.json
# 2. bench/whole_file.sh: `peq process` on a 10-minute stereo file against
#    ffmpeg's equalizer chain and sox, when BUILD_DIR/tools/peq/peq exists
#    -> whole_file.json
# 3. scripts/bench-arm.sh: executed instructions under qemu of the ARMv6
#    kernels per section-sample, of one band design, of the worst first
#    frame of a new setting, of whole frames after the sweep per
#    section-sample and of the gain stage per sample, when the script is
#    there -> arm_icount.json
# 4. peq_settings_bench: a 10-filter import converted to record values and a
#    10-band target fit, when built -> settings_bench.json
# 5. peq_design_bench: one band design and tan, sin, cos, 10^y with the C
#    library's functions and the library's own -> design_bench.json
# 6. bench/python_process.py: the Python module's peq.process on a whole
#    10-minute stereo array against `peq process` on the same samples, when
#    both are built -> python_process.json
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/run.sh BUILD_DIR OUT_DIR}
out=${2:?usage: bench/run.sh BUILD_DIR OUT_DIR}
repetitions=${REPETITIONS:-5}
mkdir -p "$out"
status=0

echo "=== frame paths (peq_bench, medians of $repetitions runs) ==="
if ! "$build/bench/peq_bench" --benchmark_out="$out/peq_bench.json" --benchmark_out_format=json \
     --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
     --benchmark_min_time=0.2 | tee "$out/peq_bench.txt"; then
  status=1
fi

echo
echo "=== whole file ==="
if [[ -x $build/tools/peq/peq ]]; then
  "$root/bench/whole_file.sh" "$build/tools/peq/peq" "$out" | tee "$out/whole_file.txt" || status=1
else
  echo "skipped: $build/tools/peq/peq is not built" | tee "$out/whole_file.txt"
fi

echo
echo "=== ARMv6 kernels, band designs and first frames ==="
if [[ -x $root/scripts/bench-arm.sh ]]; then
  "$root/scripts/bench-arm.sh" --json "$out/arm_icount.json" | tee "$out/arm_icount.txt" || status=1
else
  echo "skipped: scripts/bench-arm.sh is not there" | tee "$out/arm_icount.txt"
fi

echo
echo "=== settings (imports and target fits) ==="
if [[ -x $build/bench/peq_settings_bench ]]; then
  "$build/bench/peq_settings_bench" --benchmark_out="$out/settings_bench.json" --benchmark_out_format=json \
    | tee "$out/settings_bench.txt" || status=1
else
  echo "skipped: $build/bench/peq_settings_bench is not built" | tee "$out/settings_bench.txt"
fi

echo
echo "=== band design (the C library's functions against the library's) ==="
if [[ -x $build/bench/peq_design_bench ]]; then
  "$build/bench/peq_design_bench" --benchmark_out="$out/design_bench.json" --benchmark_out_format=json \
    --benchmark_min_time=0.1 | tee "$out/design_bench.txt" || status=1
else
  echo "skipped: $build/bench/peq_design_bench is not built" | tee "$out/design_bench.txt"
fi

echo
echo "=== Python module (peq.process against the tool) ==="
if [[ -x $build/tools/peq/peq ]] && compgen -G "$build/python/peq*.so" >/dev/null; then
  PYTHONPATH=$build/python /usr/bin/python3 "$root/bench/python_process.py" "$build/tools/peq/peq" "$out" \
    | tee "$out/python_process.txt" || status=1
else
  echo "skipped: the peq tool or the Python module ($build/python) is not built" | tee "$out/python_process.txt"
fi

echo
echo "=== summary ($out) ==="
sed -n '/^Frame paths/,$p' "$out/peq_bench.txt"
sed -n '/^Whole file/,$p' "$out/whole_file.txt"
grep -v '^$' "$out/arm_icount.txt"
grep -E '^BM_|skipped' "$out/settings_bench.txt"
grep -E '^(Python|peq|goal|skipped)' "$out/python_process.txt"
exit $status
