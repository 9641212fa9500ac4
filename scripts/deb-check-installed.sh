#!/usr/bin/env bash
# Run by scripts/deb-check.sh inside a pristine Debian root, as root:
# installs the packages in DEBS with apt, checks that every installed part
# works where its host looks, with no path given by hand, then purges them
# and checks that none of their files stay. Writes a quick conformance set
# to VECTORS for the cross packages' check.
#
#   deb-check-installed.sh DEBS CONSUMER_SOURCE VECTORS
set -euo pipefail
# Programs' output is checked from variables, never piped into grep -q,
# whose early exit would fail the writer with SIGPIPE under pipefail.
debs=$1 consumer=$2 vectors=$3
packages=(libpeq1 libpeq-dev peq gstreamer1.0-peq lv2-peq libasound2-plugin-peq peq-conform python3-peq)
fail() { echo "deb-check: FAIL: $*" >&2; exit 1; }
step() { echo "deb-check: $*"; }
differs() { ! cmp -s "$1" "$2"; }

files=()
for p in "${packages[@]}"; do
  f=$(ls "$debs/${p}"_*.deb 2>/dev/null | head -n 1)
  [[ -n $f ]] || fail "no package $p in $debs"
  files+=("$f")
done
# The hosts' programs and a compiler for the consumers, as a user has them.
apt-get update -qq
apt-get install -y -qq --no-install-recommends gstreamer1.0-tools gstreamer1.0-plugins-base \
  gstreamer1.0-plugins-good lilv-utils alsa-utils gcc libc6-dev pkg-config cmake make >/dev/null
apt-get install -y -qq --no-install-recommends "${files[@]}" >/dev/null
# What the packages installed, for the purge check at the end.
dpkg -L "${packages[@]}" | sort -u >/tmp/peq-files
unset GST_PLUGIN_PATH LV2_PATH ALSA_CONFIG_PATH LD_LIBRARY_PATH
work=$(mktemp -d)
cd "$work"

step "peq --version"
version=$(dpkg-query -W -f='${Version}' peq)
said=$(peq --version 2>&1)
grep -qF "$version" <<<"$said" || fail "peq --version does not say $version: $said"

# The manual page and shell completion, once the tool installs them.
if grep -q '^/usr/share/man/man1/peq\.1' /tmp/peq-files; then
  step "man peq"
  apt-get install -y -qq --no-install-recommends man-db >/dev/null
  page=$(MANWIDTH=80 man -P cat peq 2>&1) || fail "man peq failed: $page"
  grep -q 'process' <<<"$page" || fail "man peq does not describe peq process"
fi
completion=/usr/share/bash-completion/completions/peq
if grep -qx "$completion" /tmp/peq-files; then
  step "bash completion"
  # shellcheck disable=SC1090
  complete -p peq >/dev/null 2>&1 || { source "$completion"; complete -p peq >/dev/null ||
    fail "$completion defines no completion for peq"; }
fi

step "peq process"
gst-launch-1.0 -q audiotestsrc num-buffers=20 samplesperbuffer=4800 wave=pink-noise \
  ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! wavenc ! filesink location=in.wav
peq process in.wav tool.wav --scene 5 >/dev/null
[[ -s tool.wav ]] && differs in.wav tool.wav || fail "peq process wrote no equalized file"

step "python3 imports peq"
# The interpreter's own module, the tool's samples.
python3 - <<'PY' || fail "the Python module does not give peq process --as-device's samples"
import subprocess, wave
import numpy as np
import peq
with wave.open("in.wav") as w:
    x = np.frombuffer(w.readframes(w.getnframes()), "<i2").reshape(-1, 2)
subprocess.run(["peq", "process", "in.wav", "py.wav", "--scene", "5", "--as-device", "-q"], check=True)
with wave.open("py.wav") as w:
    want = np.frombuffer(w.readframes(w.getnframes()), "<i2").reshape(-1, 2)
assert np.array_equal(peq.process(np.ascontiguousarray(x), 48000, 5, as_device=True), want)
PY

step "GStreamer finds the element"
inspect=$(gst-inspect-1.0 peq 2>&1) || fail "gst-inspect-1.0 does not find the peq element: $inspect"
grep -q 'libgstpeq.so' <<<"$inspect" || fail "gst-inspect-1.0 peq does not name libgstpeq.so: $inspect"
gst-launch-1.0 -q filesrc location=in.wav ! wavparse ! peq scene=5 ! wavenc ! filesink location=gst.wav
[[ -s gst.wav ]] && differs in.wav gst.wav || fail "the GStreamer pipeline wrote no equalized file"

step "LV2 hosts find the plug-ins"
plugins=$(lv2ls)
for uri in urn:peq:equalizer:mono urn:peq:equalizer:stereo; do
  grep -qx "$uri" <<<"$plugins" || fail "lv2ls does not list $uri"
done
lv2apply -i in.wav -o lv2.wav -c scene 5 urn:peq:equalizer:stereo
[[ -s lv2.wav ]] && differs in.wav lv2.wav || fail "lv2apply wrote no equalized file"

step "ALSA loads type peq"
# The example configuration is shipped and enables nothing.
example=/usr/share/doc/libasound2-plugin-peq/examples/peq.conf
[[ -s $example ]] || fail "no example configuration $example"
! grep -q '^[^#]' "$example" || fail "$example enables something"
# A PCM of type peq that names no library, over alsa-lib's file plug-in on
# the null PCM (no sound hardware here).
cat >asound.conf <<'CONF'
pcm.tap { type file slave.pcm "null" file "alsa.raw" format "raw" }
pcm.eq { type peq slave.pcm "tap" scene 5 }
CONF
ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$PWD/asound.conf aplay -q -D eq in.wav
# 96000 stereo S16_LE frames; the WAV's header is 44 bytes.
[[ $(stat -c %s alsa.raw) -eq 384000 ]] || fail "aplay through type peq wrote $(stat -c %s alsa.raw) bytes, not 384000"
tail -c 384000 in.wav | cmp -s - alsa.raw && fail "the ALSA plug-in passed the audio unchanged"
# The plug-in's S16_LE stream is the tool's with the same frames and width.
peq process in.wav alsa-ref.wav --scene 5 --frame 256 --bits 16 -q
tail -c 384000 alsa-ref.wav | cmp -s - alsa.raw ||
  fail "aplay through type peq differs from peq process --scene 5 --frame 256 --bits 16"

step "pkg-config and find_package(peq) consumers"
# shellcheck disable=SC2046  # the flags are words
cc -std=c99 "$consumer/consumer.c" $(pkg-config --cflags --libs peq) -o consumer_pc
./consumer_pc >/dev/null || fail "the pkg-config consumer did not run"
cmake -S "$consumer" -B cmake-consumer >/dev/null
cmake --build cmake-consumer >/dev/null
cmake-consumer/consumer_shared >/dev/null || fail "the find_package(peq) consumer (shared) did not run"
cmake-consumer/consumer_static >/dev/null || fail "the find_package(peq) consumer (static) did not run"
grep -q 'NEEDED.*libpeq.so.1' <<<"$(readelf -d cmake-consumer/consumer_shared)" ||
  fail "consumer_shared is not linked to libpeq.so.1"
! grep -q 'NEEDED.*libpeq' <<<"$(readelf -d cmake-consumer/consumer_static)" || fail "consumer_static needs the shared library"

step "peq_conform verifies a quick set"
peq_vectors "$vectors" --quick >/dev/null
peq_conform --quiet "$vectors" >conform.txt || { cat conform.txt; fail "peq_conform failed the quick set"; }

step "apt-get purge leaves none of the packages' files"
apt-get purge -y -qq "${packages[@]}" >/dev/null
left=()
while read -r path; do
  [[ $path != /. ]] && [[ -e $path || -L $path ]] || continue
  # A folder stays when another package owns it too.
  if [[ -d $path && ! -L $path ]] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done </tmp/peq-files
[[ ${#left[@]} -eq 0 ]] || fail "left after the purge: ${left[*]}"
cd / && rm -rf "$work"
step "installed packages pass"
