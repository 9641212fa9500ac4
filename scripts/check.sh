#!/usr/bin/env bash
# Builds and runs the whole test suite in each preset named, then prints one
# line per preset. Fails if any preset fails.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
declare -a summary=()
status=0
for preset in "$@"; do
  echo "=== $preset ==="
  log=build/$preset-ctest.log
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs" &&
     mkdir -p build && ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log"; then
    summary+=("$preset: $(grep -E 'tests passed' "$log" | tail -n 1)")
  else
    summary+=("$preset: FAILED")
    status=1
  fi
done
echo
echo "=== summary ==="
printf '%s\n' "${summary[@]}"
exit $status
