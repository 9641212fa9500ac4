#!/usr/bin/env bash
# Check mode runs the production code: line coverage (gcov) of the
# optimised paths (src/signal/x86/, src/signal/arm/) while simd_cascade_test
# runs, in two builds that differ only in PEQ_CHECK_ASM. Every line the test
# runs with check mode off must run with it on too. Prints the lines run in
# each build per file and every line run only without check mode, and fails
# if there is one.
#
#   scripts/check-mode-coverage.sh
#
# Builds in build/coverage-check-off and build/coverage-check-on; each keeps
# its list of lines run (lines-run.txt, FILE:LINE).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build math coverage
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

for mode in off on; do
  dir=build/coverage-check-$mode
  check=OFF
  [[ $mode == on ]] && check=ON
  cmake --preset default -B "$dir" -DPEQ_CHECK_ASM=$check -DCMAKE_C_FLAGS=--coverage \
    -DCMAKE_CXX_FLAGS=--coverage -DCMAKE_EXE_LINKER_FLAGS=--coverage -DPEQ_BUILD_TOOL=OFF \
    -DPEQ_BUILD_HOSTS=OFF -DPEQ_BUILD_EXAMPLES=OFF -DPEQ_BUILD_PYTHON=OFF >/dev/null
  cmake --build "$dir" --target simd_cascade_test -j "$jobs" >/dev/null
  objects=$dir/src/CMakeFiles/peq_objects.dir/signal
  find "$objects" -name '*.gcda' -delete
  "$dir/tests/signal/simd_cascade_test" >"$dir/simd_cascade_test.log"
  # Lines with a count above zero in any object, headers included.
  find "$objects" -name '*.gcda' -print0 |
    xargs -0 gcov --json-format --stdout 2>/dev/null |
    jq -r --arg root "$PWD/" '.files[] | select(.file | test("/src/signal/(x86|arm)/"))
           | (.file | ltrimstr($root)) as $f | .lines[] | select(.count > 0) | "\($f):\(.line_number)"' |
    sort -u >"$dir/lines-run.txt"
done

off=build/coverage-check-off/lines-run.txt
on=build/coverage-check-on/lines-run.txt
printf '%-44s %10s %10s\n' file "check off" "check on"
cut -d: -f1 "$off" "$on" | sort -u | while read -r file; do
  printf '%-44s %10d %10d\n' "$file" "$(grep -c "^$file:" "$off" || true)" "$(grep -c "^$file:" "$on" || true)"
done
only_off=$(comm -23 "$off" "$on")
if [[ -n $only_off ]]; then
  echo "lines run only with check mode off:"
  echo "$only_off"
  exit 1
fi
echo "every line run with check mode off ($(wc -l <"$off")) also runs with it on ($(wc -l <"$on") lines)"
