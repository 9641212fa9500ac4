#!/usr/bin/env bash
# Every relative link of the given Markdown files resolves: the file or folder
# it names exists, and an #anchor names a heading of the target as GitHub
# renders it (lower case, punctuation dropped, spaces as hyphens, a repeated
# heading as NAME-1, NAME-2, ...). Links inside code are not links.
#   links_test.sh FILE.md...
set -uo pipefail
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The lines of FILE outside fenced code blocks, inline code removed.
prose() {
  awk '/^[ \t]*(```|~~~)/ { fenced = !fenced; next } !fenced' "$1" | sed 's/`[^`]*`//g'
}

# The anchors of FILE's headings, one a line.
anchors() {
  awk '/^[ \t]*(```|~~~)/ { fenced = !fenced; next } !fenced && /^##?#?#?#?#? /' "$1" |
    sed -E 's/^#+ +//; s/ +#+ *$//; s/\[([^]]*)\]\([^)]*\)/\1/g' |
    tr '[:upper:]' '[:lower:]' | LC_ALL=C sed -E 's/[^a-z0-9 _-]//g; s/ /-/g' |
    awk '{ n = seen[$0]++; print (n ? $0 "-" n : $0) }'
}

# The targets of FILE's links and images: [text](target) and [text](target "title").
targets() {
  prose "$1" | grep -oE '\]\([^) ]+( "[^"]*")?\)' | sed -E 's/^\]\(//; s/( "[^"]*")?\)$//'
}

for file in "$@"; do
  [[ -f $file ]] || { fail "$file does not exist"; continue; }
  dir=$(dirname "$file")
  while IFS= read -r target; do
    case $target in
      http://* | https://* | mailto:*) continue ;;
      /*) fail "$file: link to '$target' is absolute; links between the docs are relative"; continue ;;
    esac
    path=${target%%#*}
    anchor=
    [[ $target == *"#"* ]] && anchor=${target#*#}
    dest=$file
    if [[ -n $path ]]; then
      dest=$dir/$path
      if [[ ! -e $dest ]]; then fail "$file: link to '$target': $path does not exist"; continue; fi
    fi
    if [[ -n $anchor ]]; then
      if [[ ! -f $dest || $dest != *.md ]]; then fail "$file: link to '$target': an anchor needs a Markdown file"; continue; fi
      anchors "$dest" | grep -qxF -- "$anchor" ||
        fail "$file: link to '$target': no heading of $dest has the anchor #$anchor"
    fi
  done < <(targets "$file")
done
if ((failures)); then echo "$failures broken link(s)"; exit 1; fi
echo "every relative link of $# file(s) resolves"
