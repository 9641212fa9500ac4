#!/usr/bin/env bash
# Seeds for peq_set_fuzzer from a generated set: one input per case whose
# files come to less than 64 kB, in the target's layout (the manifest of
# that one case with "=" for sizes and sums, then each file after a
# separator line; see set_reader.cpp).
#   fuzz/set_seeds.sh SET_DIR OUT_DIR
set -euo pipefail
set_dir=$1
out=$2
mkdir -p "$out"
separator=$'\n--peq-set-file--\n'
for name in $(awk '$1 == "case" { print $2 }' "$set_dir/manifest.txt"); do
  files=("$set_dir/$name".{params,host,input,status,output,report})
  (( $(cat "${files[@]}" | wc -c) < 65536 )) || continue
  {
    awk -v c="$name" 'NR <= 3 { print } NR == 4 { print "cases 1" }
      $1 == "case" { keep = ($2 == c) }
      keep && $1 == "file" { print "file " $2 " = =" ; next }
      keep && ($1 == "case" || $1 == "about") { print }' "$set_dir/manifest.txt"
    printf 'end'
    for f in "${files[@]}"; do
      printf '%s' "$separator"
      cat "$f"
    done
  } >"$out/$name"
done
