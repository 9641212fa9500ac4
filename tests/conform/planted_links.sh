#!/usr/bin/env bash
# A set folder with links planted where the generator writes: the temporary
# index files and a case file the old manifest does not list. The generator
# refuses the folder and the links keep pointing at files left as they were.
# Regenerating in place still works, byte-identical to a fresh set, also
# over a leftover temporary file and over a case file that is a second name
# (hard link) of a file outside, which keeps its content.
#   planted_links.sh SCRATCH_DIR REFERENCE_QUICK_SET GENERATOR [ARGS...]
set -euo pipefail
work=$1
reference=$2
shift 2
generate=("$@")
rm -rf "$work"
mkdir -p "$work/outside"
cd "$work"
echo "not to be written" >outside/victim
cp outside/victim outside/victim.orig

# The reference set without case scene_01 in its manifest, as an older set.
older_set() {  # DIR
  cp -r "$reference" "$1"
  awk '$1 == "case" { skip = ($2 == "scene_01") } $1 == "cases" { $2 = $2 - 1 } !skip { print }' \
    "$reference/manifest.txt" >"$1/manifest.txt"
  rm "$1"/scene_01.*
}

n=0
for name in manifest.txt.tmp SHA256SUMS.tmp scene_01.params; do
  d=$work/links-$((n++))
  older_set "$d"
  ln -s "$work/outside/victim" "$d/$name"
  set +e
  out=$("${generate[@]}" "$d" --quick 2>&1)
  status=$?
  set -e
  [[ $status == 2 ]] || { echo "$out"; echo "$name: exit $status, expected 2" >&2; exit 1; }
  grep -qF "$d/$name is a symbolic link" <<<"$out" || { echo "$out"; echo "$name: no message" >&2; exit 1; }
  [[ -L $d/$name && $(readlink "$d/$name") == "$work/outside/victim" ]] || { echo "$name: link changed" >&2; exit 1; }
  cmp outside/victim outside/victim.orig
  [[ -f $d/manifest.txt ]] || { echo "$name: the old set was removed" >&2; exit 1; }
done

# In place over the set, a leftover temporary file and a hard-linked case file.
d=$work/again
older_set "$d"
echo "left by an interrupted run" >"$d/SHA256SUMS.tmp"
ln outside/victim "$d/scene_01.params"
"${generate[@]}" "$d" --quick >/dev/null
diff -r "$reference" "$d"
cmp outside/victim outside/victim.orig
"${generate[@]}" "$d" --quick >/dev/null
diff -r "$reference" "$d"
echo "no link in a set folder is written through"
