#!/usr/bin/env bash
# The plug-in inside a headless PipeWire, as a user's session runs it: the
# drop-in `peq export --format pipewire` writes for an AutoEQ-style file with
# Channel: L and Channel: R sections, a null sink behind the equalizer's
# sink, pw-play into the equalizer and pw-record of the null sink.
#
#   pipewire_test.sh
#       the capture, aligned by cross-correlation, is `peq process` of the
#       same file with the same settings within the float conversion's bound,
#       each channel with its own bands; then a band's gain changed while a
#       sine plays is recorded and its transition measured.
#
# The daemons run in a private XDG_RUNTIME_DIR and XDG_CONFIG_HOME under a
# session bus of their own, started and stopped here by their process ids;
# every wait has a timeout.
#
# Environment: PEQ_TOOL, CAPTURE_CHECK, WAV_TOOL, LV2_PATH, WORK.
set -euo pipefail

if [[ ${1:-} != inner ]]; then
  rm -rf "$WORK"
  mkdir -p "$WORK/run" "$WORK/config/pipewire/pipewire.conf.d"
  chmod 700 "$WORK/run"
  cd "$WORK"
  cat >lr.txt <<'TXT'
Preamp: -6.2 dB
Channel: L
Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70
Filter 2: ON PK Fc 1000 Hz Gain -4.0 dB Q 1.41
Filter 3: ON PK Fc 3000 Hz Gain 3.0 dB Q 2.0
Channel: R
Filter 1: ON PK Fc 250 Hz Gain -3.0 dB Q 1.0
Filter 2: ON HSC Fc 8000 Hz Gain -2.5 dB Q 0.70
TXT
  "$PEQ_TOOL" export lr.txt --format pipewire -o config/pipewire/pipewire.conf.d/peq.conf
  export XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/config LV2_PATH
  # The session bus ends with the script it runs; the timeout ends a hang.
  exec timeout -k 5 150 dbus-run-session -- bash "${BASH_SOURCE[0]}" inner
fi

cd "$WORK"
pids=()
stop() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop EXIT
# Stops the daemons itself before the outer timeout ends the session bus.
trap 'echo "timed out"; exit 124' TERM
(sleep 120 && kill -TERM $$) &
pids+=($!)

# Waits up to 10 s for a command to succeed.
wait_for() {
  local i
  for i in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "timed out waiting for: $*"
  return 1
}

pipewire >pipewire.log 2>&1 &
pids+=($!)
wait_for pw-cli info 0
wireplumber >wireplumber.log 2>&1 &
pids+=($!)
# The null sink the equalizer plays into, the only sound device.
pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=test-sink media.class=Audio/Sink
  object.linger=1 audio.position=[FL FR] audio.rate=48000 }' >/dev/null
linked() { pw-link -l | grep -A1 '^effect_output.peq:output_FR' | grep -q 'test-sink:playback_FR'; }
wait_for linked || { cat pipewire.log wireplumber.log; pw-link -l; exit 1; }

# Plays FILE into the equalizer and records the null sink's monitor (the
# property makes pw-record take the sink's monitor rather than the default
# sink's, which is the equalizer's own input); as floats, the samples of the
# graph itself. CHANGE, if given, runs half a second into the playback.
# pw-play stops before its last quanta have passed the graph, so the file
# plays with a quarter second of silence after it.
play_and_record() {
  local file=$1 out=$2 change=${3:-}
  pw-record -P '{ stream.capture.sink = true }' --target test-sink --format f32 --rate 48000 --channels 2 "$out" &
  local rec=$!
  pids+=("$rec")
  sleep 0.5
  if [[ -n $change ]]; then
    (sleep 0.5 && eval "$change") &
    local changer=$!
  fi
  "$WAV_TOOL" pad "$file" padded.wav --frames 12000
  timeout 30 pw-play --target effect_input.peq padded.wav
  [[ -n $change ]] && wait "$changer"
  sleep 0.5
  kill -INT "$rec"
  wait "$rec" || true
}

# 24 significant bits: float holds every input sample, the library sees the
# same input through both paths.
"$WAV_TOOL" gen in.wav --rate 48000 --channels 2 --bits 32 --frames 96000 --resolution 24
play_and_record in.wav captured.wav
"$PEQ_TOOL" process -q --import lr.txt --bits 32 in.wav ref.wav
# The plug-in's float output is within half a float step of the library's
# 32-bit samples (64 of 2^31 below full scale); the preamp's gain after it
# (1.95, -6.2 dB over the gain stage's -12.0 dB) scales that, its float
# products round once more (64), and `peq process` rounds its Q20 product
# (1): 64 x 1.95 + 64 + 1 < 190.
"$CAPTURE_CHECK" compare captured.wav ref.wav --tolerance 190
# Each channel ran its own bands: with the left's bands on both channels,
# the right differs.
sed -n '1,5p' lr.txt | grep -v Channel >left.txt
"$PEQ_TOOL" process -q --import left.txt --bits 32 in.wav left.wav
if "$CAPTURE_CHECK" compare captured.wav left.wav --tolerance 190; then
  echo "the right channel ran the left's bands"
  exit 1
fi

# A control change while playing: the left channel's 1 kHz band from -4 dB
# to +6 dB under a 1 kHz sine.
"$CAPTURE_CHECK" sine sine.wav --rate 48000 --freq 1000 --seconds 1.5 --amplitude 0.1
node=$(pw-cli ls Node | awk '/^\tid /{id=$2} /node.name = "effect_input.peq"/{sub(",", "", id); print id}')
play_and_record sine.wav changed.wav "pw-cli set-param $node Props '{ params = [ \"peq_1:band2_gain\" 6.0 ] }' >/dev/null"
"$CAPTURE_CHECK" transition changed.wav --freq 1000 --channel 1 --frames 72000 | tee transition.txt
"$CAPTURE_CHECK" transition changed.wav --freq 1000 --channel 2 --frames 72000 | tee untouched.txt
# The left's level rises by the change, the right's stays.
grep -Eq 'LEVEL_CHANGE_DB=(9\.[89]|10\.[01])' transition.txt
grep -Eq 'LEVEL_CHANGE_DB=-?0\.0' untouched.txt
# No click beyond the library's own: the capture is `peq process` with the
# same change at one of the frames about the time it was made. The file
# starts on a quantum of the graph, the plug-in reads its controls at each
# quantum and cuts it into frames of 256 as the tool does, so the change
# reaches the library at a frame boundary of the tool's. The config holds
# the record values the drop-in gives the plug-in.
config() {
  cat <<JSON
{"master_gain_db": -6.2, "channel_groups": [0, 1], "groups": [
  {"bands": [{"type": "lowshelf", "freq_hz": 89.6, "gain_db": 5.5},
             {"type": "peak", "freq_hz": 1000, "gain_db": $1, "q": 1.8},
             {"type": "peak", "freq_hz": 3000, "gain_db": 3, "q": 2.4}]},
  {"bands": [{"type": "peak", "freq_hz": 250, "gain_db": -3, "q": 1.2},
             {"type": "highshelf", "freq_hz": 8484.4, "gain_db": -2.5}]}]}
JSON
}
config -4 >before.json
grep -q '"band2_q" = 1.8 "band3_type" = 1 "band3_freq" = 3000' config/pipewire/pipewire.conf.d/peq.conf
matched=
for frame in $(seq 60 140); do
  echo "[{\"frame\": $frame, \"config\": $(config 6)}]" >script.json
  "$PEQ_TOOL" process -q --config before.json --preamp file --script script.json --bits 32 sine.wav device.wav
  if "$CAPTURE_CHECK" compare changed.wav device.wav --tolerance 190 >compare.txt; then
    matched=$frame
    cat compare.txt
    "$CAPTURE_CHECK" transition device.wav --freq 1000 --channel 1 --frames 72000
    break
  fi
done
[[ -n $matched ]] || { echo "the capture is the tool's with the change at no frame from 60 to 140"; exit 1; }
echo "the change reached the library at frame $matched of the file"
# And so no sample steps beyond a clean sine of the new level by more than
# the level's own 0.05 dB of spread.
ratio=$(sed -n 's/SECOND_DIFFERENCE_RATIO=//p' transition.txt)
awk -v r="$ratio" 'BEGIN { exit !(r < 1.05) }' || { echo "a click: second difference $ratio x the sine's"; exit 1; }
