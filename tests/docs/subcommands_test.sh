#!/usr/bin/env bash
# docs/tool.md documents the commands `peq --help` names, no more and no
# fewer: a section `## peq COMMAND` for each, with an example of it in a
# fenced block.
#   subcommands_test.sh PEQ TOOL_MD
set -uo pipefail
peq=$1 doc=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

listed=$("$peq" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }' | sort)
[[ -n $listed ]] || fail "peq --help names no subcommands"
documented=$(sed -n 's/^## peq \([a-z0-9-]*\)$/\1/p' "$doc" | sort)
for cmd in $(comm -23 <(echo "$listed") <(echo "$documented")); do
  fail "peq --help names '$cmd', which $doc has no section '## peq $cmd' for"
done
for cmd in $(comm -13 <(echo "$listed") <(echo "$documented")); do
  fail "$doc documents 'peq $cmd', which peq --help does not name"
done
# Each section's fenced blocks hold a line running its command.
for cmd in $documented; do
  awk -v cmd="$cmd" '
    /^## / { in_section = ($0 == "## peq " cmd); next }
    in_section && /^```/ { fenced = !fenced; next }
    in_section && fenced && index($0, "peq " cmd) == 1 { found = 1 }
    END { exit !found }' "$doc" || fail "$doc: the section on peq $cmd has no example of it"
done
if ((failures)); then echo "$failures failure(s)"; exit 1; fi
echo "$doc documents the $(wc -w <<<"$listed") commands of peq --help"
