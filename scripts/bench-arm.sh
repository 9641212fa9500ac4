#!/usr/bin/env bash
# Executed instructions on the ARMv6 target, counted by the project's qemu
# plugin (bench/qemu-icount); the counts are deterministic, so one run is
# enough.
#  1. Per section-sample (one sample through one section) of the ARMv6
#     assembly kernels and of the C reference kernels built for the same
#     core, per function, while a driver runs 256-sample blocks through them.
#  2. Per band design, everything it runs counted (no sym= filter), for
#     every band record of the golden file at 48 kHz: average and worst per
#     type, and the worst band.
#  3. The first frame of a new custom setting, 8 interleaved 16-bit channels
#     x 10 bands at 48 kHz, N = 256, with max_updates 4 and -1: the intake
#     designs all 80 bands and the sweep 4 or all of them again. The worst
#     frame of the sweep in instructions and in milliseconds at 400 MHz with
#     one instruction per cycle, beside the frame period.
#  4. Whole frames after the sweep, 8 channels x 10 bands of scene 5, N =
#     256, in both widths and layouts: every instruction of peq_ppp_frame
#     per section-sample, the difference of a long and a short run so that
#     start-up and the sweep drop out; and the gain stage's share per
#     sample, beside the C reference's (PEQ_ISA=reference).
#
#   scripts/bench-arm.sh [--json FILE]
#
# Builds what it needs: the arm1136 preset's library (PEQ_ARM_BUILD_DIR,
# default build/arm1136) for the kernels, the same without the run-time
# check of every kernel call (PEQ_ARM_BENCH_DIR, default build/arm1136-bench)
# for designs and frames, the plugin for the host and the drivers for ARM
# (PEQ_ICOUNT_BUILD_DIR, default build/qemu-icount). CALLS (default 64) sets
# the number of kernel calls per kernel and stride.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
json=""
if [[ ${1:-} == --json ]]; then json=${2:?--json needs a file name}; fi
arm_build=${PEQ_ARM_BUILD_DIR:-$root/build/arm1136}
icount_build=${PEQ_ICOUNT_BUILD_DIR:-$root/build/qemu-icount}
calls=${CALLS:-64}
block=256
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

"$root/scripts/install-deps.sh" build cross

# The library exactly as the arm1136 preset builds it.
(cd "$root" && cmake --preset arm1136 -B "$arm_build" >/dev/null)
cmake --build "$arm_build" --target peq_static -j "$jobs" >/dev/null
cmake -S "$root/bench/qemu-icount" -B "$icount_build/host" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$icount_build/host" -j "$jobs" >/dev/null
cmake -S "$root/bench/qemu-icount" -B "$icount_build/arm" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/arm1136.cmake" -DPEQ_ARM_BUILD_DIR="$arm_build" >/dev/null
cmake --build "$icount_build/arm" -j "$jobs" >/dev/null

plugin=$icount_build/host/libpeq_icount.so
driver=$icount_build/arm/peq_kernel_driver
kernels=(biquad_block16_armv6 biquad_block16_c biquad_block32_armv6 biquad_block32_c)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# count SYMBOL: the instructions counted for the symbol whose name holds it.
count() { awk -v k="$1" '$1 == "icount" && index($3, k) { n += $2 } END { print n + 0 }' "$log"; }

echo "ARMv6 (qemu-arm -cpu arm1136): executed instructions per section-sample,"
echo "$calls calls of $block samples per kernel, designed peak and shelf records, whole function counted"
printf '%-7s %-7s %10s %12s %8s\n' width stride ARMv6 "C reference" ratio
rows=()
verdicts=()
for stride in 1 2 8; do
  args=$(printf ',sym=%s' "${kernels[@]}")
  # The driver also compares the two versions' results and fails on a difference.
  same=$(qemu-arm -cpu arm1136 -plugin "$plugin$args" -d plugin -D "$log" "$driver" "$calls" "$stride")
  for width in 16 32; do
    asm=$(count "biquad_block${width}_armv6")
    ref=$(count "biquad_block${width}_c")
    read -r per_asm per_ref ratio < <(awk -v a="$asm" -v r="$ref" -v n="$((calls * block))" \
      'BEGIN { printf "%.2f %.2f %.2f\n", a / n, r / n, r / a }')
    printf '%-7s %-7s %10s %12s %7sx\n' "$width" "$stride" "$per_asm" "$per_ref" "$ratio"
    rows+=("{\"width\": $width, \"stride\": $stride, \"armv6\": $per_asm, \"c_reference\": $per_ref}")
    state=$(awk -v a="$per_asm" 'BEGIN { print (a <= 10 ? "met" : "MISSED") }')
    verdicts+=("${width}-bit stride $stride: $state ($per_asm)")
  done
  echo "        ($same)"
done
kernel_goals=("${verdicts[@]}")

# Designs and frames: the library as a device runs it, without the check
# mode's second pass through every kernel; one design or frame between two
# calls of the driver's marker, every instruction counted.
bench_build=${PEQ_ARM_BENCH_DIR:-$root/build/arm1136-bench}
(cd "$root" && cmake --preset arm1136 -B "$bench_build" -DPEQ_CHECK_ASM=OFF >/dev/null)
cmake --build "$bench_build" --target peq_static -j "$jobs" >/dev/null
cmake -S "$root/bench/qemu-icount" -B "$icount_build/arm-bench" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/arm1136.cmake" -DPEQ_ARM_BUILD_DIR="$bench_build" >/dev/null
cmake --build "$icount_build/arm-bench" --target peq_design_driver -j "$jobs" >/dev/null
design_driver=$icount_build/arm-bench/peq_design_driver
golden=$root/tests/design/golden/design_golden.txt
out=$(mktemp)
trap 'rm -f "$log" "$out"' EXIT
marked() { qemu-arm -cpu arm1136 -plugin "$plugin,mark=peq_icount_mark" -d plugin -D "$log" "$design_driver" "$@"; }

design_goal=8000
frame_goal=60
echo
echo "ARMv6 band designs: executed instructions per design, everything counted,"
echo "every band record of $(basename "$golden") at 48 kHz (the driver checks each record's words)"
marked designs "$golden" 48000 >"$out"
# costs: one line per design, "TYPE COST FC GAIN Q", from the marks' differences
# less the cost of an empty interval.
costs=$(awk 'FNR == NR { if ($1 == "mark") m[$2] = $3; next }
  $1 == "band" { b[n++] = $5 " " $2 " " $3 " " $4 }
  END { base = m[1] - m[0]
        for (i = 0; i < n; ++i) { split(b[i], f, " ")
          print f[1], m[i + 2] - m[i + 1] - base, f[2], f[3], f[4] } }' "$log" "$out")
printf '%-11s %7s %8s %7s  %s\n' type designs average worst "worst band (fc 0.1 Hz, gain 0.1 dB, q)"
design_rows=()
design_goals=()
names=(peak "low shelf" "high shelf")
for type in 0 1 2; do
  read -r count avg worst wfc wgain wq < <(awk -v t="$type" '$1 == t { n++; s += $2
      if ($2 > w) { w = $2; fc = $3; g = $4; q = $5 } }
    END { printf "%d %.0f %d %d %d %d\n", n, s / n, w, fc, g, q }' <<<"$costs")
  printf '%-11s %7d %8d %7d  fc %d, gain %d, q %d\n' "${names[$type]}" "$count" "$avg" "$worst" "$wfc" "$wgain" "$wq"
  design_rows+=("{\"type\": \"${names[$type]}\", \"designs\": $count, \"average\": $avg, \"worst\": $worst, \"worst_band\": {\"fc\": $wfc, \"gain\": $wgain, \"q\": $wq}}")
  state=$( ((avg <= design_goal)) && echo met || echo MISSED)
  design_goals+=("${names[$type]}: $state ($avg on average, worst $worst)")
done

period=$(awk 'BEGIN { printf "%.2f", 256 / 48000 * 1000 }')
echo
echo "First frame of a new custom setting, 8 channels x 10 bands, 16-bit interleaved, 48 kHz,"
echo "N = 256 (frame period $period ms): worst frame of the sweep, everything counted"
printf '%-12s %6s %13s %14s %10s\n' max_updates frame instructions "ms at 400 MHz" "of period"
frame_rows=()
frame_goals=()
for updates in 4 -1; do
  frames=$((updates > 0 ? 80 / updates + 2 : 3))
  marked frames "$updates" "$frames" >/dev/null
  read -r worst at < <(awk -v n="$frames" '$1 == "mark" { m[$2] = $3 }
    END { base = m[1] - m[0]
          for (i = 0; i < n; ++i) { c = m[i + 2] - m[i + 1] - base; if (c > w) { w = c; at = i + 1 } }
          print w, at }' "$log")
  read -r ms share < <(awk -v c="$worst" -v p="$period" 'BEGIN { ms = c / 400000; printf "%.2f %.0f\n", ms, ms / p * 100 }')
  printf '%-12s %6d %13d %14s %9s%%\n' "$updates" "$at" "$worst" "$ms" "$share"
  frame_rows+=("{\"max_updates\": $updates, \"frame\": $at, \"instructions\": $worst, \"ms_at_400mhz\": $ms, \"percent_of_period\": $share}")
  state=$( ((share <= frame_goal)) && echo met || echo MISSED)
  frame_goals+=("max_updates $updates: $state ($ms ms, $share % of $period ms)")
done

# Whole frames: the driver's scene mode runs the sweep and then FRAMES
# frames; the difference of two runs is what the extra frames cost.
few=20
many=220
# scene_count BITS LAYOUT FRAMES ISA: every instruction of the run in
# scene_total, those of the gain stage's functions in scene_gain. Not in a
# subshell, so that a failing driver stops the script.
scene_count() {
  PEQ_ISA=$4 qemu-arm -cpu arm1136 -plugin "$plugin" -d plugin -D "$log" "$design_driver" scene "$1" "$2" "$3"
  read -r scene_total scene_gain < <(awk '$1 == "icount" { n += $2 }
       $1 == "icount" && $3 ~ /gain(16|32)_armv6|gain_stage_armv6|volume_scale/ { g += $2 }
       END { print n + 0, g + 0 }' "$log")
}
# per_frame BITS LAYOUT ISA: frame_total and frame_gain per frame after the
# sweep.
per_frame() {
  scene_count "$1" "$2" "$few" "$3"
  local t1=$scene_total g1=$scene_gain
  scene_count "$1" "$2" "$many" "$3"
  read -r frame_total frame_gain < <(awk -v a="$t1" -v b="$scene_total" -v c="$g1" -v d="$scene_gain" \
    -v n=$((many - few)) 'BEGIN { printf "%.0f %.0f\n", (b - a) / n, (d - c) / n }')
}
section_samples=$((8 * 10 * 256))
echo
echo "Whole frames after the sweep: peq_ppp_frame, scene 5 on 8 channels x 10 bands,"
echo "N = 256, 48 kHz, everything counted ($many frames less $few)"
printf '%-7s %-12s %13s %16s %6s\n' width layout "per frame" "per sect.-sample" goal
whole_rows=()
whole_goals=()
gain_armv6=()
for case in "16 interleaved 10.3" "16 planar 10.1" "32 interleaved 10.0" "32 planar 9.6"; do
  read -r bits layout goal <<<"$case"
  per_frame "$bits" "$layout" armv6
  total=$frame_total
  per=$(awk -v t="$total" -v n="$section_samples" 'BEGIN { printf "%.2f", t / n }')
  printf '%-7s %-12s %13d %16s %6s\n' "$bits" "$layout" "$total" "$per" "$goal"
  whole_rows+=("{\"width\": $bits, \"layout\": \"$layout\", \"per_frame\": $total, \"per_section_sample\": $per, \"goal\": $goal}")
  state=$(awk -v a="$per" -v g="$goal" 'BEGIN { print (a <= g ? "met" : "MISSED") }')
  whole_goals+=("${bits}-bit $layout: $state ($per, goal $goal)")
  if [[ $layout == interleaved ]]; then gain_armv6[bits]=$frame_gain; fi
done

gain_goal=2.5
samples=$((8 * 256))
echo
echo "Gain stage in those frames ($samples samples), instructions per sample"
printf '%-7s %8s %12s\n' width ARMv6 "C reference"
gain_rows=()
gain_goals=()
for bits in 16 32; do
  per_frame "$bits" interleaved reference
  ref=$frame_gain
  read -r asm per_ref < <(awk -v a="${gain_armv6[bits]}" -v r="$ref" -v n="$samples" \
    'BEGIN { printf "%.2f %.2f\n", a / n, r / n }')
  printf '%-7s %8s %12s\n' "$bits" "$asm" "$per_ref"
  gain_rows+=("{\"width\": $bits, \"armv6\": $asm, \"c_reference\": $per_ref}")
  state=$(awk -v a="$asm" -v g="$gain_goal" 'BEGIN { print (a <= g ? "met" : "MISSED") }')
  gain_goals+=("${bits}-bit: $state ($asm)")
done

echo
echo "goal: at most 10 instructions per section-sample for the ARMv6 kernel:"
printf '  %s\n' "${kernel_goals[@]}"
echo "goal: one band design at most $design_goal instructions on average:"
printf '  %s\n' "${design_goals[@]}"
echo "goal: the worst first frame of a new setting within $frame_goal % of the frame period at 400 MHz:"
printf '  %s\n' "${frame_goals[@]}"
echo "goal: whole frames after the sweep within their instructions per section-sample:"
printf '  %s\n' "${whole_goals[@]}"
echo "goal: the ARMv6 gain stage at most $gain_goal instructions per sample:"
printf '  %s\n' "${gain_goals[@]}"

if [[ -n $json ]]; then
  (IFS=,; printf '{"unit": "instructions per section-sample", "block": %d, "calls": %d, "results": [%s], ' \
    "$block" "$calls" "${rows[*]}"
   printf '"designs": {"unit": "instructions per design", "rate": 48000, "results": [%s]}, ' "${design_rows[*]}"
   printf '"first_frames": {"unit": "instructions", "period_ms": %s, "results": [%s]}, ' "$period" "${frame_rows[*]}"
   printf '"whole_frames": {"unit": "instructions per section-sample", "results": [%s]}, ' "${whole_rows[*]}"
   printf '"gain_stage": {"unit": "instructions per sample", "results": [%s]}}\n' "${gain_rows[*]}") >"$json"
fi
