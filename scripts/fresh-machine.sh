#!/usr/bin/env bash
# The newcomer's check: a clone of one commit in a pristine Debian bookworm
# root that has nothing but `make`, then the README's first command exactly
# as written (and with --check its second one too), or with --run the
# commands given instead (`--run 'make bench'`, repeatable).
#
#   scripts/fresh-machine.sh [--check] [--run CMD]... [--keep] [COMMIT]   (as root)
#
# The root is made once with `debootstrap --variant=minbase` from the apt
# archive this machine is configured with and cached as a tarball in
# $PEQ_FRESH_CACHE (default /var/cache/peq-fresh-machine); later runs only
# unpack it. `proc` and `/dev/pts` are mounted for the run and unmounted on
# every exit path, and the root is removed afterwards unless --keep is given.
# The demo passes when peq-demo/output.wav and peq-demo/response.png exist
# and the tool printed its summary line. Prints the test suite's summary
# (each preset's ctest verdict, the fuzz run) when `make check` ran, and one
# verdict line with the time taken; the full log is in
# build/fresh-machine.log.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

run_check=0
keep=0
commit=HEAD
given=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --check) run_check=1 ;;
    --keep) keep=1 ;;
    --run) [[ $# -ge 2 ]] || { echo "fresh-machine: --run needs a command" >&2; exit 2; }
      given+=("$2"); shift ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fresh-machine: unknown option '$1' (see --help)" >&2; exit 2 ;;
    *) commit=$1 ;;
  esac
  shift
done

say() { echo "fresh-machine: $*" >&2; }
if [[ $(id -u) -ne 0 ]]; then
  say "FAIL: needs root (debootstrap, chroot and mount); run it with sudo"
  exit 1
fi
commit=$(git rev-parse --verify "$commit^{commit}")
started=$(date +%s)
# elapsed [SINCE]: minutes and seconds since SINCE (default: the start)
elapsed() {
  local s=$(($(date +%s) - ${1:-$started}))
  printf '%d min %02d s' $((s / 60)) $((s % 60))
}

# shellcheck source=scripts/pristine-root.sh
source scripts/pristine-root.sh

scripts/install-deps.sh fresh
mkdir -p build
log=${PEQ_FRESH_LOG:-$repo/build/fresh-machine.log}
: >"$log"

work=$(mktemp -d /var/tmp/peq-fresh.XXXXXX)
root=$work/root
pristine_traps "$work" "$keep"

# What a new machine of our kind has: this machine's apt sources, a name
# server, and `make`.
pristine_root_open "$root" "$log" || { say "FAIL: no pristine root"; exit 1; }
in_root() { pristine_root_run "$root" "$1"; }
if ! in_root 'apt-get update -qq && apt-get install -y -qq make' >>"$log" 2>&1; then
  say "FAIL: apt-get install make failed in the root (see $log)"
  exit 1
fi
git clone -q --no-hardlinks "$repo" "$root/root/peq"
git -C "$root/root/peq" checkout -q "$commit"

# The README's two commands: the first lines of its first sh block.
readarray -t readme < <(awk '/^```sh/ { inblock = 1; next } inblock && /^```/ { exit }
                             inblock { sub(/[ \t]+#.*$/, ""); print }' "$root/root/peq/README.md")
if [[ ${#readme[@]} -lt 2 ]]; then
  say "FAIL: README.md does not start with its two commands in a sh block"
  exit 1
fi
if [[ ${#given[@]} -gt 0 ]]; then
  commands=("${given[@]}")
elif [[ $run_check -eq 1 ]]; then
  commands=("${readme[0]}" "${readme[1]}")
else
  commands=("${readme[0]}")
fi
short=$(git rev-parse --short "$commit")
cores=$(nproc)
setup_time=$(elapsed)

# What the demo must leave: its two files and the tool's summary line.
demo_missing() {
  local demo=$root/root/peq/peq-demo f
  for f in output.wav response.png; do [[ -s $demo/$f ]] || echo -n "peq-demo/$f, "; done
  sed -n "/^=== ${readme[0]} ===$/,\$p" "$log" | grep -q 'frames.*peak in' || echo -n "the tool's summary line"
}

report=()
for command in "${commands[@]}"; do
  echo "=== $command ===" >>"$log"
  command_started=$(date +%s)
  if ! in_root "cd /root/peq && $command" >>"$log" 2>&1; then
    say "FAIL: \`$command\` of $short failed in a pristine Debian bookworm root after $(elapsed "$command_started"); its last lines:"
    tail -n 25 "$log" >&2
    exit 1
  fi
  if [[ $command == "${readme[0]}" ]]; then
    missing=$(demo_missing)
    if [[ -n $missing ]]; then
      say "FAIL: \`$command\` of $short ran but left no ${missing%, } ($(elapsed "$command_started"))"
      exit 1
    fi
  fi
  # The suite's own summary, so that the caller sees what was tested.
  if [[ $command == "${readme[1]}" ]]; then
    sed -n "/^=== ${readme[1]} ===$/,\$p" "$log" | sed -n '/^=== summary ===$/,$p'
  fi
  report+=("\`$command\` $(elapsed "$command_started")")
done
joined=$(printf '%s, ' "${report[@]}")
say "PASS: ${joined%, } for $short in a pristine Debian bookworm root, $cores cores ($(elapsed) in all, $setup_time of it for the root)"
