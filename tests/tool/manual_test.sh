#!/usr/bin/env bash
# The installed manual pages and bash completion against the installed
# tool's own --help: a page per command that man renders without a warning
# and that names every option of the command, `man peq COMMAND` finding it,
# and completion of commands, options, option values and file names.
#   manual_test.sh PREFIX
set -euo pipefail
prefix=$1
peq=$prefix/bin/peq
man1=$prefix/share/man/man1
completion=$prefix/share/bash-completion/completions/peq
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

commands=$("$peq" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[[ -n $commands ]] || fail "no commands in peq --help"

render() { MANWIDTH=100 man --warnings -l "$1" 2>"$scratch/warnings"; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for page in peq $(printf 'peq-%s\n' $commands); do
  file=$man1/$page.1
  if [[ ! -f $file ]]; then fail "$page.1 is not installed in $man1"; continue; fi
  text=$(render "$file")
  [[ -s $scratch/warnings ]] && fail "$page.1: man warns: $(head -c 400 "$scratch/warnings")"
  [[ $text == *"$page"* ]] || fail "$page.1 does not name $page"
done
for cmd in $commands; do
  text=$(render "$man1/peq-$cmd.1" 2>/dev/null | sed 's/‐//g; s/\xe2\x80\x90//g') || true
  # Every option of the command's --help stands in its page.
  for opt in $("$peq" "$cmd" --help | grep -E '^  +-' | grep -oE -- '--[a-z0-9-]+' | sort -u); do
    grep -qF -- "$opt" <<<"$text" || fail "peq-$cmd.1 does not name $opt"
  done
done
found=$(MANPATH=$prefix/share/man man -w peq process 2>&1 | tail -n 1)
[[ $found == "$man1/peq-process.1"* ]] || fail "man peq process finds '$found', not peq-process.1"

# Completion: words before the cursor | the word at the cursor | replies.
touch "$scratch/song.flac" "$scratch/ParametricEQ.txt"
mkdir "$scratch/outdir"
complete_words() {  # WORDS... : the replies for the last word
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); cd "$DIR"; _peq
           printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' _ "$completion" "$@"
}
export DIR=$scratch
while IFS='|' read -r words cur want; do
  # shellcheck disable=SC2086
  got=$(complete_words $words "$cur")
  [[ $got == "$want" ]] || fail "completion of '$words $cur': got '$got', want '$want'"
done <<'CASES'
peq|pro|process
peq|ex|export
peq process|--sc|--scene --script
peq process --scene|1|1 10 11 12 13 14 15 16 17 18 19
peq process --scene =|2|2 20 21 22
peq export --format||apo camilladsp easyeffects minidsp pipewire
peq process --bits||16 32
peq design --type|low|lowpass lowshelf
peq process|so|song.flac
peq process in.wav out.wav --import|Par|ParametricEQ.txt
peq vectors --device-input|ou|outdir
peq process --frame||
peq|-|--help --version
CASES

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "manual pages and completion: $(wc -w <<<"$commands") commands checked"
