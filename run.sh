#!/usr/bin/env bash
# Installs what is missing, builds, and starts the bouncing-ball demonstration.
# Without a display it runs the demonstration's scripted session headless
# (frames written as PNG files). Arguments are passed to the program;
# ./run.sh --help lists them.
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"
cd "$ORVANE_ROOT"
orv_install_packages
orv_build build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF -DORVANE_BENCHMARKS=OFF

if [ -x build-run/demo/orvane-bounce ]; then
  exec build-run/demo/orvane-bounce "$@"
fi
# Until the demonstration exists: render a cleared frame off-screen and report the GL in use.
exec build-run/tools/glinfo "$@"
