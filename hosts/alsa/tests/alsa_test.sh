#!/usr/bin/env bash
# The plug-in in alsa-lib, played through with aplay. A configuration of the
# test's own (ALSA_CONFIG_PATH) loads the plug-in from the build tree and puts
# each peq PCM in front of alsa-lib's file plug-in over the null PCM, so the
# equalized stream lands in a raw file, headless.
#
#   alsa_test.sh NAME tool BITS CHANNELS RATE FRAMES FRAME PERIOD BUFFER "KEYS" "TOOL ARGS" [APLAY FLAG]
#       aplay --period-size PERIOD --buffer-size BUFFER [APLAY FLAG: -M for
#       mmap access] through a peq PCM with
#       `frame FRAME KEYS` gives, sample for sample, what
#       `peq process --frame FRAME --bits BITS TOOL ARGS` writes (primed, the
#       library's samples unchanged). aplay fills its last period with
#       silence, so the capture is whole periods long: the tool runs over the
#       input padded the same way, and the capture is compared whole.
#   alsa_test.sh NAME device BITS CHANNELS RATE FRAMES FRAME PERIOD "KEYS" "TOOL ARGS"
#       the capture is the device's stream after priming: what
#       `peq process --as-device --frame FRAME` writes for the input behind
#       as many frames of silence as priming runs, without them. Priming
#       ends with the first filtered frame: one frame after the bypass
#       frames the tool counts.
#   alsa_test.sh NAME rates
#       one aplay playing a 44.1 kHz file, then a 48 kHz one, through the same
#       PCM: each file is set up and prepared anew, so the capture is the tool
#       run over each file at its own rate, one after the other.
#   alsa_test.sh NAME chain
#       one aplay through two peq PCMs in series (two instances in one
#       process) gives the tool run twice.
#   alsa_test.sh NAME concurrent
#       two aplay processes playing at once through two peq PCMs, fed through
#       FIFOs so that both streams are open together, each give their own
#       tool run.
#   alsa_test.sh NAME loop MESSAGE ENTRY...
#       aplay through the first PCM of a configuration whose slave chain
#       leads back to a peq PCM (each ENTRY "NAME|SLAVE|KEYS" a peq PCM, or
#       a line of ALSA configuration of its own) ends with exit status 1
#       and MESSAGE, instead of opening PCMs until the stack overflows.
#   alsa_test.sh NAME refuse "KEYS" MESSAGE [RATE]
#       aplay through a peq PCM with KEYS (of a file at RATE, 48000 by
#       default) fails, and its error output holds MESSAGE (the plug-in's).
#
# Environment: APLAY, PLUGIN (the built libasound_module_pcm_peq.so),
# WAV_TOOL, PEQ_TOOL, WORK, and in sanitizer builds HOST_PRELOAD,
# HOST_ASAN_OPTIONS, HOST_LSAN_OPTIONS.
set -euo pipefail

name=$1 mode=$2
shift 2
# shellcheck source=../../testing/host_test_prelude.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testing/host_test_prelude.sh"

# conf PCM... writes the configuration: the plug-in's type, a file tap per
# capture, and each PCM given as "NAME|SLAVE|KEYS" (SLAVE a tap's name or
# another PCM).
export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$work/asound.conf
conf() {
  {
    echo "pcm_type.peq { lib \"$PLUGIN\" }"
    for pcm in "$@"; do
      IFS='|' read -r pcm_name slave keys <<<"$pcm"
      if [[ $slave == tap* ]]; then
        echo "pcm.$slave { type file slave.pcm \"null\" file \"$work/$slave.raw\" format \"raw\" }"
      fi
      echo "pcm.$pcm_name { type peq slave.pcm \"$slave\" $keys }"
    done
  } >asound.conf
}

# frames_of RAW CHANNELS BITS
frames_of() { echo $(($(stat -c %s "$1") / ($2 * $3 / 8))); }

case $mode in
tool)
  bits=$1 channels=$2 rate=$3 frames=$4 frame=$5 period=$6 buffer=$7 keys=$8 tool_args=$9 flags=(${10:-})
  "$WAV_TOOL" gen in.wav --rate "$rate" --channels "$channels" --bits "$bits" --frames "$frames"
  conf "eq|tap|frame $frame $keys"
  # -v dumps the PCM's setup (on stderr).
  host "$APLAY" -v "${flags[@]}" -D eq --period-size="$period" --buffer-size="$buffer" in.wav >aplay.log 2>&1 ||
    { cat aplay.log; exit 1; }
  # The periods asked for are the ones played, through the plug-in.
  grep -Eq "period_size +: $period\$" aplay.log || { cat aplay.log; echo "aplay did not get periods of $period"; exit 1; }
  grep -q '^peq equalizer: ' aplay.log
  if [[ ${flags[*]} == -M ]]; then grep -Eq 'access +: MMAP_INTERLEAVED' aplay.log; fi
  captured=$(frames_of tap.raw "$channels" "$bits")
  want=$(((frames + period - 1) / period * period))
  [[ $captured == "$want" ]] || { echo "captured $captured frames, expected $want (whole periods)"; exit 1; }
  "$WAV_TOOL" wrap tap.raw out.wav --rate "$rate" --channels "$channels" --bits "$bits"
  "$WAV_TOOL" pad in.wav padded.wav --frames $((captured - frames))
  # shellcheck disable=SC2086
  "$PEQ_TOOL" process -q --frame "$frame" --bits "$bits" $tool_args padded.wav ref.wav
  "$WAV_TOOL" compare out.wav ref.wav
  # The comparison means something only if the plug-in changed the audio.
  "$WAV_TOOL" compare out.wav padded.wav --expect-different >/dev/null
  ;;
device)
  bits=$1 channels=$2 rate=$3 frames=$4 frame=$5 period=$6 keys=$7 tool_args=$8
  "$WAV_TOOL" gen in.wav --rate "$rate" --channels "$channels" --bits "$bits" --frames "$frames"
  conf "eq|tap|frame $frame $keys"
  host "$APLAY" -q -D eq --period-size="$period" --buffer-size=$((4 * period)) in.wav
  captured=$(frames_of tap.raw "$channels" "$bits")
  "$WAV_TOOL" wrap tap.raw out.wav --rate "$rate" --channels "$channels" --bits "$bits"
  # shellcheck disable=SC2086
  "$PEQ_TOOL" process --as-device --frame "$frame" $tool_args in.wav count.wav 2>summary.txt
  bypass=$(sed -n 's/.*library frames of [0-9]* (\([0-9]*\) bypass.*/\1/p' summary.txt)
  [[ -n $bypass ]] || { cat summary.txt; echo "no bypass count in the tool's summary"; exit 1; }
  lead=$(((bypass + 1) * frame))
  "$WAV_TOOL" pad in.wav padded.wav --front "$lead" --frames $((captured - frames))
  # shellcheck disable=SC2086
  "$PEQ_TOOL" process -q --as-device --frame "$frame" $tool_args padded.wav ref.wav
  "$WAV_TOOL" compare out.wav ref.wav --length "$captured" --advance "$lead"
  "$WAV_TOOL" pad in.wav tail.wav --frames $((captured - frames))
  "$WAV_TOOL" compare out.wav tail.wav --expect-different >/dev/null
  ;;
rates)
  "$WAV_TOOL" gen a.wav --rate 44100 --channels 2 --bits 16 --frames 20011 --seed 3
  "$WAV_TOOL" gen b.wav --rate 48000 --channels 2 --bits 16 --frames 15000 --seed 7
  conf "eq|tap|scene 9 frame 160"
  host "$APLAY" -q -D eq --period-size=400 --buffer-size=1600 a.wav b.wav
  # Each file is played in whole periods.
  "$WAV_TOOL" pad a.wav padded_a.wav --frames $((20400 - 20011))
  "$WAV_TOOL" pad b.wav padded_b.wav --frames $((15200 - 15000))
  "$PEQ_TOOL" process -q --frame 160 --bits 16 --scene 9 padded_a.wav ref_a.wav
  "$PEQ_TOOL" process -q --frame 160 --bits 16 --scene 9 padded_b.wav ref_b.wav
  captured=$(frames_of tap.raw 2 16)
  [[ $captured == 35600 ]] || { echo "captured $captured frames, expected 20400 + 15200"; exit 1; }
  head -c $((20400 * 4)) tap.raw >a.raw
  tail -c +$((20400 * 4 + 1)) tap.raw >b.raw
  "$WAV_TOOL" wrap a.raw out_a.wav --rate 44100 --channels 2 --bits 16
  "$WAV_TOOL" wrap b.raw out_b.wav --rate 48000 --channels 2 --bits 16
  "$WAV_TOOL" compare out_a.wav ref_a.wav
  "$WAV_TOOL" compare out_b.wav ref_b.wav
  ;;
chain)
  "$WAV_TOOL" gen in.wav --rate 44100 --channels 2 --bits 16 --frames 20011
  conf "first|second|scene 5 frame 128" "second|tap|scene 17 master_gain -3.5 frame 200"
  host "$APLAY" -q -D first --period-size=441 --buffer-size=1764 in.wav
  captured=$(frames_of tap.raw 2 16)
  "$WAV_TOOL" wrap tap.raw out.wav --rate 44100 --channels 2 --bits 16
  "$WAV_TOOL" pad in.wav padded.wav --frames $((captured - 20011))
  "$PEQ_TOOL" process -q --frame 128 --bits 16 --scene 5 padded.wav ref1.wav
  "$PEQ_TOOL" process -q --frame 200 --bits 16 --scene 17 --master-gain -3.5 ref1.wav ref.wav
  "$WAV_TOOL" compare out.wav ref.wav
  ;;
concurrent)
  "$WAV_TOOL" gen a.wav --rate 48000 --channels 2 --bits 16 --frames 60000 --seed 3
  "$WAV_TOOL" gen b.wav --rate 48000 --channels 2 --bits 16 --frames 60000 --seed 7
  conf "eqa|tapa|scene 5" "eqb|tapb|scene 17 channels 2"
  mkfifo a.fifo b.fifo
  host "$APLAY" -q -D eqa --period-size=480 --buffer-size=1920 a.fifo &
  pid_a=$!
  host "$APLAY" -q -D eqb --period-size=480 --buffer-size=1920 b.fifo &
  pid_b=$!
  exec 3>a.fifo 4>b.fifo
  # Half of each stream, so that both PCMs are open and playing, then the rest.
  half=$(($(stat -c %s a.wav) / 2))
  head -c "$half" a.wav >&3
  head -c "$half" b.wav >&4
  kill -0 "$pid_a" "$pid_b"
  tail -c +$((half + 1)) a.wav >&3
  tail -c +$((half + 1)) b.wav >&4
  exec 3>&- 4>&-
  wait "$pid_a"
  wait "$pid_b"
  for s in a b; do
    captured=$(frames_of tap$s.raw 2 16)
    "$WAV_TOOL" wrap tap$s.raw out_$s.wav --rate 48000 --channels 2 --bits 16
    "$WAV_TOOL" pad $s.wav padded_$s.wav --frames $((captured - 60000))
  done
  "$PEQ_TOOL" process -q --bits 16 --scene 5 padded_a.wav ref_a.wav
  "$PEQ_TOOL" process -q --bits 16 --scene 17 --channels 2 padded_b.wav ref_b.wav
  "$WAV_TOOL" compare out_a.wav ref_a.wav
  "$WAV_TOOL" compare out_b.wav ref_b.wav
  ;;
loop)
  message=$1
  shift
  pcms=() lines=()
  for entry in "$@"; do
    if [[ $entry == *'|'* ]]; then pcms+=("$entry"); else lines+=("$entry"); fi
  done
  conf "${pcms[@]}"
  printf '%s\n' "${lines[@]}" >>asound.conf
  "$WAV_TOOL" gen in.wav --rate 48000 --channels 2 --bits 16 --frames 4800
  status=0
  host "$APLAY" -q -D "${pcms[0]%%|*}" in.wav 2>aplay.err || status=$?
  cat aplay.err
  [[ $status == 1 ]] || { echo "aplay ended with status $status, expected 1"; exit 1; }
  grep -qF -- "$message" aplay.err || { echo "no message: $message"; exit 1; }
  ;;
refuse)
  keys=$1 message=$2 rate=${3:-48000}
  "$WAV_TOOL" gen in.wav --rate "$rate" --channels 2 --bits 16 --frames 4800
  conf "eq|tap|$keys"
  if host "$APLAY" -q -D eq in.wav 2>aplay.err; then
    echo "aplay played through: $keys"
    exit 1
  fi
  cat aplay.err
  grep -qF -- "$message" aplay.err || { echo "no message: $message"; exit 1; }
  # The plug-in refused the PCM: nothing reached the tap.
  [[ ! -s tap.raw ]]
  ;;
*)
  echo "unknown mode $mode"
  exit 2
  ;;
esac
