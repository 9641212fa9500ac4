#!/usr/bin/env bash
# Checks that ARM code of the project uses no floating-point hardware: the
# library's build attributes name ARMv6 and no FP architecture, and the
# disassembly of the given objects or archives holds no VFP or NEON
# instruction (their mnemonics all begin with "v", or "f" in the pre-UAL
# syntax; no integer instruction does). qemu executes VFP code on its arm1136
# model, so running the tests alone cannot show this.
#   check_no_fpu.sh READELF OBJDUMP SHARED_LIBRARY|- FILE...
set -euo pipefail
readelf=$1 objdump=$2 shared=$3
shift 3

if [[ $shared != - ]]; then
  attrs=$("$readelf" -A "$shared")
  grep -q 'Tag_CPU_arch: v6$' <<<"$attrs" || { echo "$shared is not built for ARMv6:"; echo "$attrs"; exit 1; }
  if grep -q 'Tag_FP_arch' <<<"$attrs"; then
    echo "$shared declares a floating-point architecture:"; grep 'Tag_FP_arch' <<<"$attrs"; exit 1
  fi
fi

found=$("$objdump" -d --no-show-raw-insn "$@" |
  awk -F'\t' 'NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ { split($2, m, " "); if (m[1] ~ /^[vf][a-z]/) print }' |
  head -n 5)
if [[ -n $found ]]; then
  echo "floating-point instructions in $*:"
  echo "$found"
  exit 1
fi
echo "no floating-point hardware used by the $# files checked"
