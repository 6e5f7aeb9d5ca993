#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds the documentation's
# example against it twice: through find_package(Orvane) and through pkg-config.
set -euo pipefail
build="$1"; source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source/tests/install" -B "$work/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DEXAMPLE="$source/docs/examples/spinning_box.cpp" >/dev/null
cmake --build "$work/consumer" >/dev/null
g++ -std=c++20 "$source/docs/examples/spinning_box.cpp" -o "$work/pc_consumer" \
  $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs orvane)
ORVANE_HEADLESS=1 LD_LIBRARY_PATH="$work/prefix/lib" "$work/consumer/consumer_shared"
ORVANE_HEADLESS=1 LD_LIBRARY_PATH="$work/prefix/lib" "$work/pc_consumer"
echo "installed package builds and runs"
