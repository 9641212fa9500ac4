#!/usr/bin/env bash
# The README's quick start, run as written: every fenced block after a
# `<!-- quickstart -->` marker (`<!-- quickstart HOST -->` for a block that
# needs a host adapter) runs in a scratch folder laid out like a clone
# (examples/, conform/, include/), with the installed build on PATH and the
# files the commands name: ParametricEQ.txt (an AutoEQ file), song.flac and
# song.wav (pink noise from sox, stereo 44.1 kHz 16-bit). A block that needs
# a host not built (HOSTS, comma-separated) is reported and not run.
#   quickstart_test.sh README SOURCE_DIR PREFIX HOSTS
set -uo pipefail
readme=$1 source_dir=$2 prefix=$3 hosts=",$4,"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
blocks=$scratch/.blocks
mkdir "$blocks"

# Each marked block into blocks/N (its commands) and blocks/N.host (its tag).
awk -v dir="$blocks" '
  /^<!-- quickstart( [a-z0-9]+)? -->$/ { armed = 1; host = ($3 == "-->") ? "" : $3; next }
  armed && /^```/ && !inside { inside = 1; n++; file = dir "/" n; printf "%s", host > (file ".host"); next }
  inside && /^```/ { inside = 0; armed = 0; close(file); close(file ".host"); next }
  inside { print > file }
  armed && !inside && NF { armed = 0 }
' "$readme"
count=$(find "$blocks" -name '*.host' | wc -l)
# The four audiences' blocks: a marker lost in an edit fails here.
((count >= 4)) || fail "$count quick-start blocks in $readme; the markers <!-- quickstart --> are missing"

libdir=$(dirname "$(find "$prefix" -name peq.pc -path '*/pkgconfig/*' | head -n 1)")/..
libdir=$(cd "$libdir" && pwd)
# The build is installed into a scratch prefix, not the one it was configured
# for, so pkg-config is told that prefix (--define-prefix would take it two
# folders above peq.pc, wrong for a multiarch LIBDIR).
mkdir "$scratch/.bin"
printf '#!/bin/sh\nexec %q --define-variable=prefix=%q "$@"\n' "$(command -v pkg-config)" "$prefix" >"$scratch/.bin/pkg-config"
chmod +x "$scratch/.bin/pkg-config"
export PATH=$prefix/bin:$scratch/.bin:$PATH PKG_CONFIG_PATH=$libdir/pkgconfig LD_LIBRARY_PATH=$libdir
export GST_PLUGIN_PATH=$libdir/gstreamer-1.0 GST_REGISTRY=$scratch/.gst-registry.bin LV2_PATH=$libdir/lv2
work=$scratch/work
mkdir "$work"
for folder in examples conform include; do ln -s "$source_dir/$folder" "$work/$folder"; done
cp "$source_dir/tests/tool/fixtures/autoeq_ParametricEQ.txt" "$work/ParametricEQ.txt"
sox -D -n -r 44100 -b 16 -c 2 "$work/song.wav" synth 2 pinknoise gain -n -6 || fail "sox made no song.wav"
sox -D "$work/song.wav" "$work/song.flac" || fail "sox made no song.flac"

for ((n = 1; n <= count; n++)); do
  host=$(cat "$blocks/$n.host")
  first=$(head -n 1 "$blocks/$n")
  if [[ -n $host && $hosts != *",$host,"* ]]; then
    echo "NOT RUN: block $n needs the $host adapter, which this build lacks: $first"
    continue
  fi
  echo "block $n${host:+ ($host)}:"
  sed 's/^/  $ /' "$blocks/$n"
  if ! (cd "$work" && bash -euo pipefail "$blocks/$n") >"$scratch/.out" 2>&1; then
    fail "quick-start block $n of $readme fails:"
    sed 's/^/    /' "$scratch/.out" | tail -n 20
  fi
done
# What the blocks say they write.
for file in song-eq.flac eq.png eq.yml example_host quick/manifest.txt peq_conform; do
  [[ -s $work/$file ]] || fail "the quick start wrote no $file"
done
if [[ $hosts == *",gstreamer,"* ]]; then [[ -s $work/song-gst.wav ]] || fail "no song-gst.wav"; fi
if [[ $hosts == *",lv2,"* ]]; then [[ -s $work/song-lv2.wav ]] || fail "no song-lv2.wav"; fi
if ((failures)); then echo "$failures failure(s)"; exit 1; fi
echo "every quick-start block of $readme runs"
