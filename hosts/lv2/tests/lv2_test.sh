#!/usr/bin/env bash
# The plug-in in the LV2 command-line hosts of lilv-utils.
#
#   lv2_test.sh NAME apply CHANNELS RATE FRAMES SCENE ZERO_PHASE LATENCY [BAND...]
#       lv2apply over a generated 32-bit WAV file gives what
#       `peq process --bits 32` writes for the same settings, delayed by
#       LATENCY frames, within the float conversion's tolerance. A BAND is
#       SLOT:TYPE:FREQ:GAIN:Q with SLOT 1..10 and TYPE peak, lowshelf or
#       highshelf; with SCENE 0 the bands go to the tool as a --config file.
#   lv2_test.sh NAME info
#       lv2info lists both variants' ports with names, units, ranges and the
#       latency port.
#
# Environment: LV2APPLY, LV2INFO, LV2_PATH (a folder of .lv2 bundles only),
# WAV_TOOL, PEQ_TOOL, WORK, and in sanitizer builds HOST_PRELOAD,
# HOST_ASAN_OPTIONS, HOST_LSAN_OPTIONS.
set -euo pipefail

name=$1 mode=$2
shift 2
# shellcheck source=../../testing/host_test_prelude.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testing/host_test_prelude.sh"

case $mode in
apply)
  channels=$1 rate=$2 frames=$3 scene=$4 zero_phase=$5 latency=$6
  shift 6
  uri=urn:peq:equalizer:$([[ $channels == 1 ]] && echo mono || echo stereo)
  # 24 significant bits: a float holds each input sample exactly, so the
  # library sees the same input through both paths.
  "$WAV_TOOL" gen in.wav --rate "$rate" --channels "$channels" --bits 32 --frames "$frames" --resolution 24
  controls=(-c scene "$scene" -c zero_phase "$zero_phase")
  tool=(--bits 32)
  [[ $zero_phase == 1 ]] && tool+=(--zero-phase)
  if [[ $scene != 0 ]]; then
    tool+=(--scene "$scene")
  else
    json='{"groups": [{"bands": ['
    sep=
    for band in "$@"; do
      IFS=: read -r slot type freq gain q <<<"$band"
      case $type in peak) code=1 ;; lowshelf) code=2 ;; highshelf) code=3 ;; esac
      controls+=(-c "band${slot}_type" "$code" -c "band${slot}_freq" "$freq" -c "band${slot}_gain" "$gain"
                 -c "band${slot}_q" "$q")
      json+="$sep{\"type\": \"$type\", \"freq_hz\": $freq, \"gain_db\": $gain, \"q\": $q}"
      sep=', '
    done
    echo "$json]}]}" >bands.json
    tool+=(--config bands.json)
  fi
  host "$LV2APPLY" -i in.wav -o out.wav "${controls[@]}" "$uri"
  "$PEQ_TOOL" process -q "${tool[@]}" in.wav ref.wav
  # The plug-in's output is the library's rounded to float: exact below half
  # full scale, within half a float step (64 on the 32-bit scale) above.
  "$WAV_TOOL" compare out.wav ref.wav --delay "$latency" --tolerance 64
  "$WAV_TOOL" compare out.wav in.wav --expect-different >/dev/null
  ;;
info)
  fail=0
  for uri in urn:peq:equalizer:mono urn:peq:equalizer:stereo; do
    host "$LV2INFO" "$uri" >info.txt
    cat info.txt
    # A port's block from its symbol line up to the next blank line.
    port() { awk -v s="$1" '$1 == "Symbol:" && $2 == s { p = 1 } p && NF == 0 { exit } p' info.txt; }
    check() {
      local block
      block=$(port "$1")
      grep -Eq "$2" <<<"$block" || { echo "$uri port $1: no '$2' in: $block"; fail=1; }
    }
    grep -Eq 'Has latency: +yes, reported by port' info.txt || { echo "$uri: no latency port"; fail=1; }
    grep -q 'hardRTCapable' info.txt || { echo "$uri: not hard real-time capable"; fail=1; }
    check scene 'Maximum: +22\.0+'
    check scene 'lv2core#enumeration'
    check master_gain 'Name: +Master gain \(dB\)'
    check master_gain 'Minimum: +-14\.0+'
    check zero_phase 'lv2core#toggled'
    check band1_type 'lv2core#enumeration'
    check band1_freq 'Name: +Band 1 frequency \(Hz\)'
    check band1_freq 'port-props#logarithmic'
    check band10_gain 'Name: +Band 10 gain \(dB\)'
    check band10_q 'Maximum: +10\.0+'
    check latency 'Name: +Latency \(samples\)'
    check latency 'Designation: +http://lv2plug.in/ns/lv2core#latency'
    # The units themselves, from the plug-in's description.
    rm -f described.ttl
    host "$LV2INFO" -p described.ttl "$uri" >/dev/null
    for unit in db hz frame; do
      grep -q "extensions/units#$unit" described.ttl || { echo "$uri: no unit $unit"; fail=1; }
    done
  done
  exit $fail
  ;;
*)
  echo "unknown mode $mode"
  exit 2
  ;;
esac
