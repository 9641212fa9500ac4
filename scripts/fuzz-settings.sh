#!/usr/bin/env bash
# Builds the settings readers' libFuzzer targets (configs, imports with
# Include lines, CamillaDSP documents, the tool's scripts, target curves)
# and runs each for a tenth of the given seconds, seeded with the
# repository's own files: the example configs and scripts, the test
# fixtures, the host tests' configs, those configs inside scripts, the
# import fixtures including one another, and fuzz/settings/corpus/READER/
# (target curves, CamillaDSP documents; inputs that once found something). Fails on any finding; the input is left in build/fuzz/findings/
# (add it to fuzz/settings/corpus/READER/ once fixed). scripts/fuzz.sh runs it.
#   scripts/fuzz-settings.sh [SECONDS]     default 60
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
readers=(config import camilla script target)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" \
  --target peq_config_fuzzer peq_import_fuzzer peq_camilla_fuzzer peq_script_fuzzer peq_target_fuzzer
findings=build/fuzz/findings
seeds=build/fuzz/settings-seeds
mkdir -p "$findings"
rm -rf "$seeds"
for reader in "${readers[@]}"; do mkdir -p "$seeds/$reader" "build/fuzz/corpus-$reader"; done

json=$(find examples tests hosts -name '*.json' -not -path '*/build/*' | sort)
imports=$(find tests/tool/fixtures -name '*.txt' | sort)
for f in $(find tests/tool/fixtures -name '*.yml' | sort); do cp "$f" "$seeds/camilla/"; done
for f in $json; do
  cp "$f" "$seeds/config/$(echo "$f" | tr / _)"
  cp "$f" "$seeds/script/$(echo "$f" | tr / _)"
  # Each config as a script's inline change.
  { printf '[{"frame": 0, "scene": 5}, {"seconds": 0.5, "config": '; cat "$f"; printf '}]\n'; } \
    >"$seeds/script/inline_$(echo "$f" | tr / _)"
done
for f in $imports; do
  cp "$f" "$seeds/import/$(basename "$f")"
  cp "$f" "$seeds/target/$(basename "$f")"
  # main.txt including a.txt (another fixture), which includes main.txt back.
  for g in $imports; do
    { printf 'Include: a.txt\n'; cat "$f"; printf '\0'; cat "$g"; printf 'Include: main.txt\n'; } \
      >"$seeds/import/$(basename "$f" .txt)+$(basename "$g")"
  done
done
# Hand-made seeds (target curves) and inputs that once found something.
for reader in "${readers[@]}"; do
  if [[ -d fuzz/settings/corpus/$reader ]]; then cp fuzz/settings/corpus/"$reader"/* "$seeds/$reader/"; fi
done

# The files the targets write for the readers (scripts, included imports).
export TMPDIR=$PWD/build/fuzz/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

share=$(( seconds / 10 ))
(( share > 0 )) || share=1
for reader in "${readers[@]}"; do
  fuzzer=build/fuzz/fuzz/settings/peq_${reader}_fuzzer
  log=build/fuzz/peq_${reader}_fuzzer.log
  echo "fuzz: peq_${reader}_fuzzer for ${share}s"
  "$fuzzer" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/${reader}-" \
    -print_final_stats=1 "build/fuzz/corpus-$reader" "$seeds/$reader" 2>"$log" ||
    { tail -n 40 "$log"; echo "fuzz: peq_${reader}_fuzzer found a problem; see $findings/"; exit 1; }
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$')
  echo "fuzz: settings-${reader}: $runs runs in ${share}s, no findings"
done
