#!/usr/bin/env bash
# The link check on a small tree whose broken links are known: it must name
# each of them and pass every good one (anchors of headings with code,
# punctuation and repeats, links inside code ignored).
#   links_selftest.sh LINKS_TEST
set -euo pipefail
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/docs"
cat >"$scratch/docs/a.md" <<'MD'
# The import format (`--import`)
## Bands a rate cannot run
## Notes
## Notes
```
# not a heading
```
MD
cat >"$scratch/README.md" <<'MD'
[ok](docs/a.md) [ok](docs/a.md#the-import-format---import) [ok](docs/a.md#bands-a-rate-cannot-run)
[ok](docs/a.md#notes-1) [ok](docs/ "folder") ![ok](docs/a.md) [ok](https://example.org/x#y) [ok](#here)
## Here
`[in code](missing.md)`
```
[in a block](missing.md)
```
[bad](docs/b.md) [bad](docs/a.md#notes-2) [bad](docs/a.md#not-a-heading) [bad](/etc/passwd)
MD
set +e
out=$("$check" "$scratch/README.md" "$scratch/docs/a.md")
status=$?
set -e
want=$(printf '%s\n' "docs/b.md does not exist" "#notes-2" "#not-a-heading" "'/etc/passwd' is absolute")
failures=0
[[ $status -ne 0 ]] || { echo "FAIL: broken links passed"; failures=1; }
while IFS= read -r line; do
  grep -qF -- "$line" <<<"$out" || { echo "FAIL: not reported: $line"; failures=1; }
done <<<"$want"
count=$(grep -c '^FAIL' <<<"$out")
[[ $count == 4 ]] || { echo "FAIL: $count failures reported, 4 expected:"; echo "$out"; failures=1; }
exit $failures
