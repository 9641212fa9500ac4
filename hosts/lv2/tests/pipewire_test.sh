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
#       sine plays is recorded and its transition measured. Then, in a
#       restarted session, the drop-in for zero-phase settings: the capture
#       is `peq process` of the same file and settings within half a float
#       step, and the delay from the equalizer's input to its output is the
#       plug-in's latency (ZERO_PHASE_LATENCY frames) beyond the graph's own.
#
# The daemons run in a private XDG_RUNTIME_DIR and XDG_CONFIG_HOME under a
# session bus of their own, started and stopped here by their process ids;
# every wait has a timeout.
#
# Environment: PEQ_TOOL, CAPTURE_CHECK, WAV_TOOL, LV2_PATH, WORK,
# ZERO_PHASE_LATENCY, and in the AddressSanitizer build HOST_PRELOAD,
# HOST_ASAN_OPTIONS and HOST_LSAN_OPTIONS, with which the PipeWire daemon
# runs (it hosts the plug-in): the test fails on a memory error or undefined
# behaviour, and on a leak whose stack names peq's code; PipeWire's own
# leaks at its exit (its modules' allocations) are counted only.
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
  # The same sides' bands from a config, zero-phase, for the second session.
  cat >zp.json <<'JSON'
{"zero_phase": true, "master_gain_db": -3, "channel_groups": [0, 1], "groups": [
  {"bands": [{"type": "lowshelf", "freq_hz": 105, "gain_db": 5.5},
             {"type": "peak", "freq_hz": 1000, "gain_db": -4, "q": 1.4},
             {"type": "peak", "freq_hz": 3000, "gain_db": 3, "q": 2}]},
  {"bands": [{"type": "peak", "freq_hz": 250, "gain_db": -3, "q": 1},
             {"type": "highshelf", "freq_hz": 8000, "gain_db": -2.5}]}]}
JSON
  "$PEQ_TOOL" export zp.json --format pipewire -o zp.conf
  export XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/config LV2_PATH
  # The session bus ends with the script it runs; the timeout ends a hang.
  exec timeout -k 5 250 dbus-run-session -- bash "${BASH_SOURCE[0]}" inner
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
# The watchdog ends its sleep when it is stopped: a sleep left behind would
# hold the test's output open to its end and then signal a process id that
# may be another's.
trap 'echo "timed out"; exit 124' TERM
watchdog() {
  sleep 220 &
  local sleeper=$!
  trap 'kill "$sleeper"; exit 0' TERM
  wait "$sleeper"
  kill -TERM $$
}
watchdog >/dev/null 2>&1 &
pids+=($!)

# Waits up to 10 s for a command to succeed.
wait_for() {
  local i
  for i in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "timed out waiting for: $*"
  return 1
}

linked() { pw-link -l | grep -A1 '^effect_output.peq:output_FR' | grep -q 'test-sink:playback_FR'; }
# Starts PipeWire and WirePlumber with the drop-in in the config folder,
# and the null sink the equalizer plays into, the only sound device.
daemons=()
start_session() {
  if [[ -n ${HOST_PRELOAD:-} ]]; then
    # The plug-in preloaded too, so that PipeWire's unloading it at its exit
    # leaves its code in place for the leak reports to name.
    LD_PRELOAD="$HOST_PRELOAD $LV2_PATH/peq.lv2/peq_lv2.so" ASAN_OPTIONS=$HOST_ASAN_OPTIONS \
      LSAN_OPTIONS=$HOST_LSAN_OPTIONS pipewire >>pipewire.log 2>&1 &
  else
    pipewire >>pipewire.log 2>&1 &
  fi
  daemons=($!)
  wait_for pw-cli info 0
  wireplumber >>wireplumber.log 2>&1 &
  daemons+=($!)
  pids+=("${daemons[@]}")
  pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=test-sink media.class=Audio/Sink
    object.linger=1 audio.position=[FL FR] audio.rate=48000 }' >/dev/null
  wait_for linked || { cat pipewire.log wireplumber.log; pw-link -l; exit 1; }
}
stop_session() {
  local pid kept=()
  for pid in "${daemons[@]}"; do kill "$pid"; done
  for pid in "${daemons[@]}"; do wait "$pid" || true; done
  for pid in "${pids[@]}"; do [[ " ${daemons[*]} " == *" $pid "* ]] || kept+=("$pid"); done
  pids=("${kept[@]}")
}
start_session

# Plays FILE into the equalizer and records, as floats (the samples of the
# graph itself), the null sink's monitor on channels 1 and 2 and the
# equalizer's input (its sink's monitor) on channels 3 and 4: the two in the
# same cycles of the graph, so that the lag between them is the delay
# through the equalizer. CHANGE, if given, runs half a second into the
# playback. pw-play stops before its last quanta have passed the graph, so
# the file plays with a quarter second of silence after it.
recorder_ready() { pw-link -i | grep -qx 'peq-test-capture:input_RR'; }
recorder_linked() {
  pw-link -l | grep -A1 '^effect_input.peq:monitor_FR' | grep -q 'peq-test-capture:input_RR'
}
play_and_record() {
  local file=$1 out=$2 change=${3:-}
  pw-record --target 0 -P '{ node.name = peq-test-capture }' --format f32 --rate 48000 \
    --channels 4 --channel-map FL,FR,RL,RR "$out" &
  local rec=$!
  pids+=("$rec")
  wait_for recorder_ready
  pw-link test-sink:monitor_FL peq-test-capture:input_FL
  pw-link test-sink:monitor_FR peq-test-capture:input_FR
  pw-link effect_input.peq:monitor_FL peq-test-capture:input_RL
  pw-link effect_input.peq:monitor_FR peq-test-capture:input_RR
  wait_for recorder_linked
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
"$CAPTURE_CHECK" compare captured.wav ref.wav --tolerance 190 | tee compare.txt
# The delay from the equalizer's input to its output in CAPTURE: where its
# output holds the reference (LAG in COMPARISON, the output of compare)
# less where the input monitor holds the file (exactly, at volume 1.0).
delay() {
  local out_lag in_lag
  out_lag=$(sed -n 's/^LAG=//p' "$2")
  "$CAPTURE_CHECK" compare "$1" in.wav --tolerance 0 --first-channel 3 >input.txt || { cat input.txt >&2; exit 1; }
  in_lag=$(sed -n 's/^LAG=//p' input.txt)
  echo $((out_lag - in_lag))
}
# Without zero phase: the graph's own delay.
graph_delay=$(delay captured.wav compare.txt)
echo "the graph delays the equalizer's output by $graph_delay frames"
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

# Zero phase in a new session with its drop-in. The tool takes the
# latency out of its output; the capture holds it. The session runs the
# same clients as the first, so its graph runs the same quantum and adds
# the same delay of its own.
stop_session
cp zp.conf config/pipewire/pipewire.conf.d/peq.conf
start_session
play_and_record in.wav zero_phase.wav
"$PEQ_TOOL" process -q --config zp.json --bits 32 in.wav zp_ref.wav
# A config has no gain after the plug-in, and `peq process` writes the
# library's samples as they are: half a float step, 64.
"$CAPTURE_CHECK" compare zero_phase.wav zp_ref.wav --tolerance 64 | tee compare.txt
zp_delay=$(delay zero_phase.wav compare.txt)
echo "zero phase: the equalizer's output is $zp_delay frames behind its input," \
  "$((zp_delay - graph_delay)) beyond the graph's own delay; the plug-in reports $ZERO_PHASE_LATENCY"
[[ $((zp_delay - graph_delay)) == "$ZERO_PHASE_LATENCY" ]] || { echo "the latency is not the plug-in's"; exit 1; }
# What PipeWire reports for the sink, the latency players read (0.3.65's
# filter-chain reads no plug-in's latency port, and its streams refuse a
# ProcessLatency: the plug-in's latency is not among it; the null sink adds
# none of its own). Shown, not checked, so that a PipeWire that reports it
# shows here.
node=$(pw-cli ls Node | awk '/^\tid /{id=$2} /node.name = "effect_input.peq"/{sub(",", "", id); print id}')
port=$(pw-cli ls Port | awk -v node="\"$node\"" '/^\tid /{id=$2; sub(",", "", id); ours=0}
  $1 == "node.id" && $3 == node {ours=1} $1 == "port.name" && $3 == "\"playback_FL\"" && ours {print id}')
reported=$(pw-cli enum-params "$port" Latency | awk '/Direction:Input/ {on=1} /Direction:Output/ {on=0}
  on && /Latency:(minQuantum|minRate|minNs)/ {getline v; split(v, f, " "); print f[2]}' | paste -sd' ')
read -r quanta samples ns <<<"$reported"
echo "PipeWire reports a playback latency of $quanta quanta + $samples samples + $ns ns for the equalizer's sink"

stop_session
if [[ -n ${HOST_PRELOAD:-} ]]; then
  if grep -q -e 'ERROR: AddressSanitizer' -e 'runtime error:' pipewire.log; then
    cat pipewire.log
    exit 1
  fi
  # The leak reports, a paragraph each: ours name a peq function or file.
  awk 'BEGIN { RS = "" } /^(Direct|Indirect) leak/ { all++ } /^(Direct|Indirect) leak/ && /peq/ { print; ours++ }
    END { printf "PipeWire: %d leak reports at its exit, %d naming peq\n", all, ours; exit ours > 0 }' pipewire.log
fi
