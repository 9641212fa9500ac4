#!/usr/bin/env bash
# Whole programs on one file: ten peaking bands (31 Hz to 16 kHz an octave
# apart, +-3 to +-6 dB, Q 1.4, the bands of the frame benchmarks) over a
# 10-minute stereo 48 kHz 16-bit file, through `peq process`, ffmpeg's
# `equalizer` chain (with its own threads and on one thread) and sox, each
# timed as a whole process in the same run (median wall time of RUNS runs,
# default 3). `cp` of the file gives the cost of reading and writing it.
# Writes OUT/whole_file.json.
#
#   bench/whole_file.sh PEQ_TOOL OUT_DIR
set -euo pipefail
tool=${1:?usage: bench/whole_file.sh PEQ_TOOL OUT_DIR}
out=${2:?usage: bench/whole_file.sh PEQ_TOOL OUT_DIR}
runs=${RUNS:-3}
seconds=600
mkdir -p "$out"
input=$out/pink-10min-stereo-48k-16bit.wav
work=$(mktemp -d "$out/whole_file.XXXXXX")
trap 'rm -rf "$work"' EXIT

have() { command -v "$1" >/dev/null 2>&1; }

if [[ ! -s $input ]]; then
  if have sox; then
    sox -n -r 48000 -c 2 -b 16 "$input" synth "$seconds" pinknoise vol 0.5
  elif have ffmpeg; then
    ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=c=pink:r=48000:a=0.3:d=$seconds" \
      -ac 2 -c:a pcm_s16le "$input"
  else
    echo "whole file: neither sox nor ffmpeg is installed to make the input" >&2
    exit 1
  fi
fi

fc=(31 62 125 250 500 1000 2000 4000 8000 16000)
gain=(3 -4 5 -6 3 -3 6 -5 4 -3)
q=1.4
bands=$work/bands.txt
ffmpeg_chain=""
sox_effects=()
for i in "${!fc[@]}"; do
  printf 'Filter %d: ON PK Fc %s Hz Gain %s dB Q %s\n' $((i + 1)) "${fc[$i]}" "${gain[$i]}" "$q" >>"$bands"
  ffmpeg_chain+="${ffmpeg_chain:+,}equalizer=f=${fc[$i]}:t=q:w=$q:g=${gain[$i]}"
  sox_effects+=(equalizer "${fc[$i]}" "${q}q" "${gain[$i]}")
done

# median_seconds NAME COMMAND...: the median wall time of RUNS runs.
median_seconds() {
  local name=$1
  shift
  local times=()
  for ((r = 0; r < runs; ++r)); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/$name.err" || {
      echo "whole file: $name failed:" >&2
      cat "$work/$name.err" >&2
      return 1
    }
    t1=$(date +%s.%N)
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

declare -A secs=()
secs[cp]=$(median_seconds cp cp "$input" "$work/copy.wav")
secs[peq]=$(median_seconds peq "$tool" process --import "$bands" "$input" "$work/peq.wav" -q)
if have ffmpeg; then
  # With its own threads (the default) and on one thread, like the others;
  # the goal holds against the faster of the two.
  secs[ffmpeg]=$(median_seconds ffmpeg ffmpeg -nostdin -y -v error -i "$input" -af "$ffmpeg_chain" \
    -c:a pcm_s16le "$work/ffmpeg.wav")
  secs[ffmpeg1]=$(median_seconds ffmpeg1 ffmpeg -nostdin -y -v error -threads 1 -filter_threads 1 \
    -i "$input" -af "$ffmpeg_chain" -c:a pcm_s16le "$work/ffmpeg1.wav")
fi
if have sox; then
  secs[sox]=$(median_seconds sox sox "$input" "$work/sox.wav" "${sox_effects[@]}")
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
realtime() { awk -v a="$seconds" -v b="$1" 'BEGIN { printf "%.0f", a / b }'; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }

echo "Whole file: $seconds s stereo 48 kHz 16-bit, 10 peaking bands, median of $runs runs"
printf '%-18s %9s %11s %14s\n' program seconds "x realtime" "peq is faster"
json="{\"seconds_of_audio\": $seconds, \"runs\": $runs"
for name in cp peq ffmpeg ffmpeg1 sox; do
  label=$name
  [[ $name == ffmpeg1 ]] && label="ffmpeg -threads 1"
  [[ -n ${secs[$name]:-} ]] || { printf '%-18s %9s\n' "$label" "not installed"; continue; }
  s=${secs[$name]}
  faster="-"
  [[ $name == ffmpeg* || $name == sox ]] && faster="$(ratio "$s" "${secs[peq]}")x"
  printf '%-18s %9.2f %10sx %14s\n' "$label" "$s" "$(realtime "$s")" "$faster"
  json+=", \"$name\": $s"
done
json+="}"
echo "$json" >"$out/whole_file.json"

# Goals: at least 3x faster than the ffmpeg chain and 10x faster than sox.
goal() {
  local name=$1 need=$2
  [[ -n ${secs[$name]:-} ]] || return 0
  local r
  r=$(ratio "${secs[$name]}" "${secs[peq]}")
  if at_least "$r" "$need"; then state=met; else state=MISSED; fi
  echo "goal: peq at least ${need}x faster than $name: $state (${r}x)"
}
if [[ -n ${secs[ffmpeg1]:-} ]] && at_least "${secs[ffmpeg]}" "${secs[ffmpeg1]}"; then
  secs[ffmpeg]=${secs[ffmpeg1]}
fi
goal ffmpeg 3
goal sox 10
