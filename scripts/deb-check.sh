#!/usr/bin/env bash
# The Debian packages from a clean clone of one commit: `make deb` and
# `make deb ARCH=armel` in a pristine Debian bookworm root that has nothing
# but `make`, then the native packages installed with apt in a second
# pristine root and every installed part checked there
# (scripts/deb-check-installed.sh: the tool, GStreamer, LV2, ALSA, the
# pkg-config and CMake consumers, the conformance kit, the purge); the armel
# packages checked here: the library's build attributes and disassembly
# (ARMv6, no floating-point hardware) and their peq_conform passing the
# quick set under qemu-arm -cpu arm1136.
#
#   scripts/deb-check.sh [--keep] [COMMIT]   (as root)
#
# The roots come from scripts/pristine-root.sh (the cached debootstrap of
# scripts/fresh-machine.sh) and live in build/deb-check/, removed afterwards
# unless --keep is given; the log is build/deb-check.log. The test suite is
# not run in the package build (DEB_BUILD_OPTIONS=nocheck): CI runs it in
# its own pristine root.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
keep=0
commit=HEAD
while [[ $# -gt 0 ]]; do
  case $1 in
    --keep) keep=1 ;;
    -h | --help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "deb-check: unknown option '$1' (see --help)" >&2; exit 2 ;;
    *) commit=$1 ;;
  esac
  shift
done
say() { echo "deb-check: $*" >&2; }
if [[ $(id -u) -ne 0 ]]; then
  say "FAIL: needs root (debootstrap, chroot and mount); run it with sudo"; exit 1
fi
commit=$(git rev-parse --verify "$commit^{commit}")
short=$(git rev-parse --short "$commit")
started=$(date +%s)
elapsed() { local s=$(($(date +%s) - started)); printf '%d min %02d s' $((s / 60)) $((s % 60)); }

# shellcheck source=scripts/pristine-root.sh
source scripts/pristine-root.sh
scripts/install-deps.sh fresh debcheck
mkdir -p build
log=$repo/build/deb-check.log
: >"$log"
work=$repo/build/deb-check
rm -rf --one-file-system "$work"
mkdir -p "$work"
pristine_traps "$work" "$keep"
# run ROOT WHAT COMMAND: COMMAND in ROOT, its output in the log.
run() {
  echo "=== $2: $3 ===" >>"$log"
  pristine_root_run "$1" "$3" >>"$log" 2>&1 ||
    { say "FAIL: $2 failed ($(elapsed)); the end of $log:"; tail -n 25 "$log" >&2; exit 1; }
}

# The packages, built from a clone as a newcomer builds them.
builder=$work/builder
pristine_root_open "$builder" "$log" || { say "FAIL: no pristine root"; exit 1; }
run "$builder" "apt-get install make" 'apt-get update -qq && apt-get install -y -qq make'
git clone -q --no-hardlinks "$repo" "$builder/root/peq"
git -C "$builder/root/peq" checkout -q "$commit"
run "$builder" "make deb" 'cd /root/peq && DEB_BUILD_OPTIONS=nocheck make deb'
run "$builder" "make deb ARCH=armel" 'cd /root/peq && make deb ARCH=armel'
mkdir "$work/debs" "$work/debs-armel"
cp "$builder"/root/peq/build/deb/*.deb "$work/debs/"
cp "$builder"/root/peq/build/deb-armel/*.deb "$work/debs-armel/"
grep -h '^[WE]: ' "$builder/root/peq/build/deb/lintian.txt" >"$work/lintian.txt" || true
built=$(elapsed)
pristine_roots_close
# packages DIR: how many packages DIR holds, not counting debug symbols.
packages() { local f n=0; for f in "$1"/*.deb; do [[ $f == *-dbgsym_* ]] || n=$((n + 1)); done; echo $n; }
say "packages built ($built): $(packages "$work/debs") native, $(packages "$work/debs-armel") armel"

# Installed on a second pristine root.
target=$work/target
pristine_root_open "$target" "$log" || { say "FAIL: no pristine root"; exit 1; }
mkdir "$target/root/check"
cp "$work"/debs/*.deb "$target/root/check/"
cp -r tests/install/consumer "$target/root/check/consumer"
cp scripts/deb-check-installed.sh "$target/root/check/"
run "$target" "the installed packages" \
  'cd /root/check && ./deb-check-installed.sh /root/check /root/check/consumer /root/check/quick'
cp -r "$target/root/check/quick" "$work/quick"
pristine_roots_close

# The armel packages: what an integrator unpacks into a device image.
armel=$work/armel-root
for p in libpeq1 libpeq-dev peq-conform; do
  f=$(ls "$work/debs-armel/${p}"_*_armel.deb 2>/dev/null | head -n 1)
  [[ -n $f ]] || { say "FAIL: no armel package $p"; exit 1; }
  dpkg-deb -x "$f" "$armel"
done
libdir=$armel/usr/lib/arm-linux-gnueabi
for f in "$libdir/libpeq.so.1" "$libdir/libpeq.a" "$armel/usr/include/peq/peq.h" \
         "$libdir/pkgconfig/peq.pc" "$libdir/cmake/peq/peqConfig.cmake" "$armel/usr/bin/peq_conform"; do
  [[ -e $f ]] || { say "FAIL: the armel packages lack ${f#"$armel"}"; exit 1; }
done
# The packaged library is stripped, and without its mapping symbols objdump
# decodes the constant pools in its code as instructions: eu-unstrip joins
# it with its symbols from the -dbgsym package first.
dpkg-deb -x "$(ls "$work"/debs-armel/libpeq1-dbgsym_*_armel.deb)" "$work/armel-debug"
eu-unstrip "$libdir/libpeq.so.1" "$(find "$work/armel-debug" -name '*.debug' | head -n 1)" \
  -o "$work/libpeq.so.1.unstripped"
if ! tests/targets/check_no_fpu.sh readelf arm-linux-gnueabi-objdump "$libdir/libpeq.so.1" \
       "$work/libpeq.so.1.unstripped" "$libdir/libpeq.a" >>"$log" 2>&1; then
  say "FAIL: the armel library uses floating-point hardware or is not ARMv6:"; tail -n 8 "$log" >&2; exit 1
fi
if ! qemu-arm -cpu arm1136 -L /usr/arm-linux-gnueabi -E LD_LIBRARY_PATH="$libdir" \
       "$armel/usr/bin/peq_conform" --quiet "$work/quick" >>"$log" 2>&1; then
  say "FAIL: the armel peq_conform failed the quick set under qemu-arm -cpu arm1136:"; tail -n 8 "$log" >&2; exit 1
fi

if [[ -s $work/lintian.txt ]]; then
  say "lintian's warnings:"; sed 's/^/  /' "$work/lintian.txt" >&2
fi
say "PASS: the packages of $short built in a pristine root, installed and working in another; armel: ARMv6 without FPU, the quick set passes under qemu ($(elapsed), $(nproc) cores)"
