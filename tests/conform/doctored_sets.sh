#!/usr/bin/env bash
# Sets changed in one field with their sums made again, so that they pass as
# trusted: peq_conform and `peq verify` must refuse each with exit 1 and a
# message naming the case and the field, without reading or writing outside
# a buffer (run under ASan, that is the point). Each fixture is a set of the
# one case taken from a generated quick set.
#   doctored_sets.sh PEQ_CONFORM PEQ_TOOL|"" QUICK_SET_DIR SCRATCH_DIR
set -euo pipefail
conform=$1
peq=$2
set_dir=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"

put_word() { perl -e 'print pack("l<", $ARGV[0])' -- "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
word() { od -An -t d4 -j "$2" -N 4 "$1" | tr -d ' '; }  # little-endian hosts only

# DIR holding case CASE alone, its manifest lines copied and the count set to 1.
one_case_set() {  # CASE DIR
  mkdir -p "$2"
  awk -v c="$1" 'NR <= 3 { print } NR == 4 { print "cases 1" }
    $1 == "case" { keep = ($2 == c) } keep && $1 != "end" { print } END { print "end" }' \
    "$set_dir/manifest.txt" >"$2/manifest.txt"
  cp "$set_dir/$1".* "$2/"
}
# Every file line's size and SHA-256 made again from the files, then SHA256SUMS.
rehash() {  # DIR
  local dir=$1 name size sum
  while read -r name; do
    size=$(stat -c %s "$dir/$name")
    sum=$(sha256sum "$dir/$name" | cut -d' ' -f1)
    perl -pi -e "s/^file \Q$name\E \d+ [0-9a-f]+\$/file $name $size $sum/" "$dir/manifest.txt"
  done < <(awk '$1 == "file" { print $2 }' "$dir/manifest.txt")
  (cd "$dir" && sha256sum manifest.txt $(awk '$1 == "file" { print $2 }' manifest.txt) >SHA256SUMS)
}
manifest_edit() { perl -pi -e "$2" "$1/manifest.txt"; }  # DIR PERL

# Frame 1 of stimulus_ramp_16 starts at sample byte 128 x 2 x 2 of its files.
r=stimulus_ramp_16
[[ $(word "$set_dir/$r.params" 0) == 128 && $(word "$set_dir/$r.params" 64) == 2 ]]
[[ $(word "$set_dir/limit_channel_count.params" $((4 * 1412 + 64))) == 9 ]]
[[ $(word "$set_dir/limit_channel_count.status" 16) == 52 ]]

# name | case | change (after the case is copied into $d) | manifest change (after rehash) | the message
cases=(
  "frame_len|$r|put_word \$d/$r.params 0 100000||frame 0: frame_len x channel_count in $r.params is 100000 x 2 samples; $r.host gives the buffers 256"
  "channel_count|$r|put_word \$d/$r.params 64 8||frame 0: frame_len x channel_count in $r.params is 128 x 8 samples; $r.host gives the buffers 256"
  "bits_per_sample|$r|put_word \$d/$r.params $((1412 + 8)) 32||frame 1: bits_per_sample 32 in $r.params selects 4-byte samples; $r.host gives 2-byte buffers"
  "host_samples|$r|put_word \$d/$r.host 8 2147483647||frame 0 of $r.host: the host record's samples is 2147483647, not 0 to 65536"
  "host_call|$r|put_word \$d/$r.host 16 9||frame 1 of $r.host: the host record's call is 9, not 0 to 7"
  "sample_total|$r|put_word \$d/$r.host 8 512; put_word \$d/$r.params 0 256||$r.input has 2560 bytes; the host records' samples add up to 3072"
  "status|limit_channel_count|put_word \$d/limit_channel_count.status 16 0||frame 4: limit_channel_count.status expects status 0, but channel_count in limit_channel_count.params (9) is outside the library's limits"
  "frames|$r||s/^case $r 5\$/case $r 4611686018427387907/|the manifest's frame count 4611686018427387907 does not match $r.params: 7060 bytes, 5 records of 1412 bytes"
  "file_bytes|$r||s/^file ($r.input) \\d+/file \$1 1099511627776/|the manifest gives $r.input 1099511627776 bytes, above the limit of 268435456 bytes for a case file"
  "file_bytes_past_64_bits|$r||s/^file ($r.output) \\d+/file \$1 99999999999999999999999/|the manifest gives $r.output 18446744073709551615 bytes, above the limit of 268435456 bytes for a case file"
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name case change edit message <<<"$entry"
  d=$work/$name
  one_case_set "$case" "$d"
  eval "$change"
  rehash "$d"
  [[ -z $edit ]] || manifest_edit "$d" "$edit"
  set +e
  out=$("$conform" "$d" 2>&1)
  status=$?
  set -e
  want="FAIL $case: the set is damaged: $message (make it again with \`peq vectors\`)"
  if [[ $status != 1 ]] || ! grep -qxF -- "$want" <<<"$out"; then
    echo "$name: peq_conform exited with $status:"; echo "$out"; echo "  expected: $want"; failed=1
  fi
  if [[ -n $peq ]]; then
    mkdir -p "$d-captures"
    sox -n -b 16 -c 2 -r 48000 "$d-captures/$case.wav" trim 0 16s
    set +e
    out=$("$peq" verify "$d" --device-output "$d-captures" 2>&1)
    status=$?
    set -e
    want="case $case: $message (make the set again with \`peq vectors\`)"
    if [[ $status != 1 ]] || ! grep -qF -- "$want" <<<"$out"; then
      echo "$name: peq verify exited with $status:"; echo "$out"; echo "  expected: $want"; failed=1
    fi
  fi
done
[[ $failed == 0 ]] || exit 1

# The unchanged one-case set passes: the fixtures differ from it in their one field.
one_case_set "$r" "$work/unchanged"
"$conform" --quiet "$work/unchanged" >/dev/null
echo "every doctored set is refused"
