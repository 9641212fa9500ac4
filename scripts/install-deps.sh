#!/usr/bin/env bash
# Installs the Debian packages a build needs, and only those that are absent.
# Idempotent and non-interactive; safe to run on every build.
#
#   scripts/install-deps.sh [GROUP...]    groups: build (default), tool, tooltests, cross, fuzz, math, hosts, bench, python, fresh, coverage, deb, debcross, debcheck, web
#
# tool brings help2man, which makes the manual pages from the built tool.
# tooltests brings the programs the tool's tests make their inputs and
# measure with (sox: signals, streams, the captures of `peq verify`; ffprobe
# of ffmpeg: the container, encoding and speaker layout of what is written;
# man-db renders the manual pages).
# bench brings sox and ffmpeg, the programs `make bench` compares the tool
# with on a whole file.
# hosts brings GStreamer, LV2 and alsa-lib for the host adapters, with the
# programs their tests run (gst-launch-1.0, wavparse and wavenc, lv2apply,
# lv2info, aplay), and PipeWire with WirePlumber and D-Bus's session bus, in
# which the LV2 plug-in's test runs a headless desktop sound server
# (pipewire, pw-play, pw-record, pw-cli, wireplumber, dbus-run-session).
# cross brings the ARMv6 soft-float cross compiler with qemu-user, and the
# 32-bit x86 compiler. It installs g++-12-multilib, never g++-multilib, which
# would remove the ARM cross compilers.
# math brings GNU MPFR, the reference of the design functions' host tests
# (the library does not use it).
# python brings what the Python module builds with (pybind11, the
# interpreter's headers, numpy) and its tests run with (pytest; scipy's
# sosfreqz and WAV files); matplotlib only plots the example in
# docs/python.md.
# web brings Emscripten (the WebAssembly build of `make web`), Node.js and
# npm (the module's tests, playwright-core from the lock file), Chromium,
# the headless browser the page's test drives, and js-yaml, the page's
# parser of CamillaDSP YAML.
# fresh brings debootstrap, with which scripts/fresh-machine.sh makes the
# pristine Debian root of its newcomer's check. coverage brings jq, which
# scripts/check-mode-coverage.sh reads gcov's line counts with.
# deb brings debhelper, lintian and the other tools `make deb` builds and
# checks the Debian packages with; debcross Debian's armel cross toolchain
# for `make deb ARCH=armel`; debcheck what scripts/deb-check.sh checks the
# armel packages with (qemu-user, the ARM objdump, eu-unstrip).
set -euo pipefail

declare -A groups=(
  [build]="cmake make g++ pkg-config binutils libgtest-dev libgmock-dev googletest libbenchmark-dev"
  [tool]="libsndfile1-dev libcli11-dev nlohmann-json3-dev libyaml-cpp-dev libcairo2-dev libfftw3-dev libxml2-utils help2man"
  [tooltests]="sox ffmpeg man-db"
  [cross]="g++-arm-linux-gnueabi binutils-arm-linux-gnueabi qemu-user g++-12-multilib"
  [fuzz]="clang libclang-rt-14-dev nlohmann-json3-dev libyaml-cpp-dev"
  [math]="libmpfr-dev"
  [bench]="sox ffmpeg"
  [python]="pybind11-dev python3-dev python3-numpy python3-pytest python3-scipy"
  [fresh]="debootstrap"
  [coverage]="jq"
  [web]="emscripten nodejs npm chromium node-js-yaml"
  [deb]="build-essential dpkg-dev debhelper dh-python fakeroot lintian devscripts chrpath"
  [debcross]="crossbuild-essential-armel cmake"
  [debcheck]="qemu-user binutils-arm-linux-gnueabi elfutils"
  [hosts]="libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good lv2-dev lilv-utils libasound2-dev alsa-utils pipewire pipewire-bin wireplumber dbus"
)

wanted=()
for group in "${@:-build}"; do
  if [[ -z "${groups[$group]+set}" ]]; then
    echo "install-deps: unknown group '$group' (known: ${!groups[*]})" >&2
    exit 2
  fi
  read -r -a pkgs <<<"${groups[$group]}"
  wanted+=("${pkgs[@]}")
done

# A Node.js from another source (NodeSource's nodejs package) brings its own
# npm and conflicts with Debian's: the command is what counts there.
declare -A commands=([npm]=npm)

missing=()
for pkg in "${wanted[@]}"; do
  if [[ -n "${commands[$pkg]+set}" ]] && command -v "${commands[$pkg]}" >/dev/null; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
