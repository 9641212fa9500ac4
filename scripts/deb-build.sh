#!/usr/bin/env bash
# Builds the Debian packages (`make deb`): installs what the build needs,
# runs dpkg-buildpackage on a copy of the tree and leaves the packages in
# build/deb/ (the cross packages in build/deb-ARCH/), then prints their
# names; the native build is checked with lintian, whose errors fail it.
#
#   scripts/deb-build.sh [ARCH]    ARCH: armel (the ARMv6 device without FPU)
#
# The native build runs the test suite as Debian builds do, unless
# DEB_BUILD_OPTIONS has nocheck. The cross build makes the library, the
# development files and the conformance kit only (build profile
# pkg.peq.libonly), with Debian's armel cross toolchain.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
say() { echo "deb: $*" >&2; }

version=$(sed -n 's/^project(peq VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [[ -z $version ]]; then
  say "FAIL: no project version in CMakeLists.txt"; exit 1
fi
changelog=$(sed -n '1s/^peq (\([^)]*\)).*/\1/p' debian/changelog)
if [[ $changelog != "$version" ]]; then
  say "FAIL: debian/changelog is at $changelog, the project at $version: add a changelog entry (dch -v $version)"
  exit 1
fi

groups=(deb)
args=(-b -us -uc)
if [[ -z $arch ]]; then
  groups+=(build tool hosts python)
  # nocheck leaves the tests' build dependencies out too (the profile).
  if [[ " ${DEB_BUILD_OPTIONS:-} " == *" nocheck "* ]]; then args+=(-Pnocheck); else groups+=(tooltests math); fi
  out=build/deb
elif [[ $arch == armel ]]; then
  groups+=(debcross)
  args+=(-a armel "-Pcross,nocheck,pkg.peq.libonly")
  export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
  out=build/deb-$arch
else
  say "FAIL: no cross packages for '$arch' (known: armel)"; exit 2
fi
scripts/install-deps.sh "${groups[@]}"

# dpkg-buildpackage writes beside the source tree: build a copy of the
# tracked and new files in build/, never the checkout's parent folder. The
# path is short: a test binds a Unix socket in its scratch folder, whose
# path must fit in 108 bytes.
work=build/dw${arch:+-$arch}
rm -rf "$work" "$out"
mkdir -p "$work/peq" "$out"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard
else  # an unpacked tarball of the source
  find . -path ./build -prune -o -type f -print0
fi | tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$work/peq" -xf -
jobs=${JOBS:-$(nproc)}
(cd "$work/peq" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage "${args[@]}") >"$work/build.log" 2>&1 ||
  { say "FAIL: dpkg-buildpackage failed; the end of $work/build.log:"; tail -n 30 "$work/build.log" >&2; exit 1; }
mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out"/

if [[ -z $arch ]]; then
  # Errors fail the build; the warnings are printed.
  if ! lintian --fail-on error "$out"/*.changes >"$out/lintian.txt" 2>&1; then
    say "FAIL: lintian reports errors:"; cat "$out/lintian.txt" >&2; exit 1
  fi
  [[ ! -s $out/lintian.txt ]] || { say "lintian:"; cat "$out/lintian.txt" >&2; }
fi
rm -rf "$work"
say "packages in $out/:"
ls "$out"/*.deb
