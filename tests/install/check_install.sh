#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds and runs a consumer
# through find_package(peq) and through pkg-config.
#   check_install.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR
set -euo pipefail
build=$1 src=$2 scratch=$3
rm -rf "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

cmake -S "$src/tests/install/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
LD_LIBRARY_PATH=$prefix/lib "$scratch/consumer/consumer_shared"
"$scratch/consumer/consumer_static"

libdir=$(dirname "$(find "$prefix" -name peq.pc | head -n 1)")
# The prefix named outright: --define-prefix takes it two folders above the
# .pc file, which is wrong for a multiarch LIBDIR (lib/x86_64-linux-gnu).
flags=$(PKG_CONFIG_PATH=$libdir pkg-config --define-variable=prefix="$prefix" --cflags --libs peq)
# shellcheck disable=SC2086
cc -std=c99 "$src/tests/install/consumer/consumer.c" $flags -o "$scratch/consumer_pc"
LD_LIBRARY_PATH=$(dirname "$libdir") "$scratch/consumer_pc"
readelf -d "$(dirname "$libdir")/libpeq.so" | grep -q 'SONAME.*\[libpeq.so.1\]'
echo "installed copy found by find_package and pkg-config; SONAME libpeq.so.1"
