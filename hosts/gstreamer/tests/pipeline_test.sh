#!/usr/bin/env bash
# The element in real gst-launch-1.0 pipelines over generated WAV files.
#
#   pipeline_test.sh NAME tool BITS CHANNELS RATE FRAMES FRAME_SIZE "PROPS" "TOOL ARGS" [DELAYED_MASK [WARNING]]
#       filesrc ! wavparse ! peq PROPS ! wavenc ! filesink gives, sample for
#       sample, what `peq process --as-device --frame FRAME_SIZE TOOL ARGS`
#       writes. With DELAYED_MASK (zero-phase mode) the tool runs over the
#       input followed by one frame of silence, and the channels of the mask
#       are compared one frame later: the element's output is as long as its
#       input and carries the library's stream with its delay taken out.
#       With WARNING (DELAYED_MASK may be "") the element's messages hold it.
#   pipeline_test.sh NAME layout BITS CHANNELS RATE FRAMES "PROPS"
#       non-interleaved caps through the element give the interleaved samples.
#   pipeline_test.sh NAME refuse-float
#       F32 input fails negotiation with a message naming the caps.
#   pipeline_test.sh NAME refuse-rate CONFIG RATE MESSAGE
#       a stream at RATE through peq config=CONFIG fails with MESSAGE; the
#       same config at twice the rate runs.
#   pipeline_test.sh NAME inspect
#       gst-inspect-1.0 shows the metadata, caps, ranges and defaults.
#
# Environment: GST_LAUNCH, GST_INSPECT, PLUGIN_DIR, WAV_TOOL, PEQ_TOOL, WORK, and in
# sanitizer builds HOST_PRELOAD, HOST_ASAN_OPTIONS, HOST_LSAN_OPTIONS.
set -euo pipefail

name=$1 mode=$2
shift 2
# shellcheck source=../../testing/host_test_prelude.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../testing/host_test_prelude.sh"
export GST_REGISTRY=$work/registry.bin

launch() { host "$GST_LAUNCH" -q --gst-plugin-path="$PLUGIN_DIR" "$@"; }
# A pipeline that must fail, its messages in launch.log. gst-launch-1.0
# itself now and then stays in its main loop after a negotiation error during
# preroll (seen under load, whichever element refuses the caps): the error is
# what counts, so a launch still running after 30 s is ended (status 143).
launch_refused() {
  launch "$@" >launch.log 2>&1 &
  local pid=$! status
  (
    exec >/dev/null 2>&1
    sleep 30 &
    nap=$!
    trap 'kill "$nap"; exit 0' TERM
    wait "$nap" && kill "$pid"
  ) &
  local watchdog=$!
  wait "$pid" && status=0 || status=$?
  kill "$watchdog" 2>/dev/null || true
  return "$status"
}

case $mode in
tool)
  bits=$1 channels=$2 rate=$3 frames=$4 frame=$5 props=$6 tool_args=$7 mask=${8:-} warning=${9:-}
  "$WAV_TOOL" gen in.wav --rate "$rate" --channels "$channels" --bits "$bits" --frames "$frames"
  # shellcheck disable=SC2086
  launch filesrc location=in.wav ! wavparse ! peq frame-size="$frame" $props ! wavenc ! filesink location=out.wav \
    2>launch.err
  cat launch.err >&2
  if [[ -n $warning ]] && ! grep -qF -- "$warning" launch.err; then
    echo "the element did not say: $warning"
    exit 1
  fi
  if [[ -z $mask ]]; then
    # shellcheck disable=SC2086
    "$PEQ_TOOL" process -q --as-device --frame "$frame" $tool_args in.wav ref.wav
    "$WAV_TOOL" compare out.wav ref.wav
  else
    "$WAV_TOOL" pad in.wav in_flushed.wav --frames "$frame"
    # shellcheck disable=SC2086
    "$PEQ_TOOL" process -q --as-device --frame "$frame" $tool_args in_flushed.wav ref.wav
    "$WAV_TOOL" compare out.wav ref.wav --length "$frames" --advance "$frame" --advance-mask "$mask"
  fi
  # The comparison means something only if the element changed the audio.
  "$WAV_TOOL" compare out.wav in.wav --expect-different >/dev/null
  ;;
layout)
  bits=$1 channels=$2 rate=$3 frames=$4 props=$5
  "$WAV_TOOL" gen in.wav --rate "$rate" --channels "$channels" --bits "$bits" --frames "$frames"
  # shellcheck disable=SC2086
  launch filesrc location=in.wav ! wavparse ! peq $props ! wavenc ! filesink location=interleaved.wav
  # shellcheck disable=SC2086
  host "$GST_LAUNCH" -v --gst-plugin-path="$PLUGIN_DIR" filesrc location=in.wav ! wavparse ! audioconvert ! audio/x-raw,layout=non-interleaved \
    ! peq $props ! audioconvert ! audio/x-raw,layout=interleaved ! wavenc ! filesink location=planar.wav \
    >launch.log
  # The element really saw non-interleaved buffers.
  grep -q 'peq0.GstPad:sink: caps = .*layout=(string)non-interleaved' launch.log
  "$WAV_TOOL" compare planar.wav interleaved.wav
  "$WAV_TOOL" compare planar.wav in.wav --expect-different >/dev/null
  ;;
refuse-float)
  # Refused when the pipeline is linked, with the caps named. A refusal while
  # streaming is the element's own error, checked by the element test:
  # gst-launch-1.0 can hang on an error that comes before its main loop runs.
  if launch_refused audiotestsrc num-buffers=2 ! audio/x-raw,format=F32LE ! peq scene=5 ! fakesink; then
    echo "F32 input was accepted"
    exit 1
  fi
  cat launch.log
  grep -q "peq0 can't handle caps audio/x-raw, format=(string)F32LE" launch.log
  ;;
refuse-rate)
  config=$1 rate=$2 message=$3
  if launch_refused audiotestsrc num-buffers=4 ! audio/x-raw,format=S16LE,rate="$rate" ! peq config="$config" ! \
    fakesink; then
    echo "the stream at $rate Hz was accepted"
    exit 1
  fi
  head -n 3 launch.log
  grep -qF "$message" launch.log
  launch audiotestsrc num-buffers=4 ! audio/x-raw,format=S16LE,rate=$((2 * rate)) ! peq config="$config" ! fakesink
  ;;
inspect)
  host "$GST_INSPECT" --gst-plugin-path="$PLUGIN_DIR" peq >inspect.txt
  cat inspect.txt
  fail=0
  expect() { grep -Eq "$1" inspect.txt || { echo "missing: $1"; fail=1; }; }
  # The line that states a property's type, range and default.
  prop() {
    local line
    line=$(grep -A2 -E "^  $1 +:" inspect.txt | tail -n 1 | tr -s ' ')
    [[ $line =~ $2 ]] || { echo "property $1: '$line' does not match '$2'"; fail=1; }
  }
  expect '^  Long-name +Parametric equalizer$'
  expect '^  Klass +Filter/Effect/Audio$'
  expect '^  Version +[0-9]+\.[0-9]+\.[0-9]+$'
  expect 'format: \{ \(string\)S16LE, \(string\)S32LE \}'
  expect 'channels: \[ 1, 8 \]'
  expect 'layout: \{ \(string\)interleaved, \(string\)non-interleaved \}'
  prop scene 'Integer\. Range: 0 - 22 Default: 0 $'
  prop master-gain 'Double\. Range: -14 - 1 Default: 0 $'
  prop zero-phase 'Boolean\. Default: false$'
  prop max-updates 'Integer\. Range: -1 - 80 Default: 4 $'
  prop frame-size 'Unsigned Integer\. Range: 2 - 1024 Default: 256 $'
  prop channel-mask 'Unsigned Integer\. Range: 0 - 255 Default: 255 $'
  prop config 'String\. Default: null$'
  exit $fail
  ;;
*)
  echo "unknown mode $mode"
  exit 2
  ;;
esac
