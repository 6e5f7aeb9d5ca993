#!/usr/bin/env bash
# Installs what is missing, builds, and starts the bouncing-ball demonstration.
# Without a display it runs the demonstration's scripted session headless
# (frames written as PNG files). Arguments are passed to the program, which
# runs in the caller's folder: relative --out and --script paths are the
# caller's. ./run.sh --help lists them.
#
# ORVANE_RUN_BUILD=DIR starts the program of an existing build folder DIR
# without installing or building anything.
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"

if [ -n "${ORVANE_RUN_BUILD:-}" ]; then
  build="$ORVANE_RUN_BUILD"
else
  build="$ORVANE_ROOT/build-run"
  orv_install_packages
  orv_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF -DORVANE_BENCHMARKS=OFF
fi

if [ -x "$build/demo/orvane-bounce" ]; then
  exec "$build/demo/orvane-bounce" "$@"
fi
# Until the demonstration exists: render a cleared frame off-screen and report the GL in use.
exec "$build/tools/glinfo" "$@"
