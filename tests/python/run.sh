#!/usr/bin/env bash
# Runs one pytest file of the Python package: run.sh PYTHON PACKAGE_DIR PRELOAD TEST_FILE
# PACKAGE_DIR holds orvane/ (the build tree's python/ folder). PRELOAD, when
# not empty, is the sanitizer runtime to load into the uninstrumented
# interpreter; when the interpreter cannot import the package that way the
# test is skipped (exit 77) with the reason.
set -u
python="$1" package="$2" preload="$3" test="$4"
export PYTHONPATH="$package${PYTHONPATH:+:$PYTHONPATH}"
export ORVANE_HEADLESS=1
export PYTHONDONTWRITEBYTECODE=1
if [ -n "$preload" ]; then
  # The interpreter's own allocations at exit are not ours to report.
  export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=0:intercept_tls_get_addr=0"
  export LD_PRELOAD="$preload"
  if ! out=$("$python" -c "import orvane" 2>&1); then
    echo "SKIPPED: the interpreter cannot load the sanitizer build's module with $preload preloaded:"
    echo "$out" | tail -5
    exit 77
  fi
fi
exec "$python" -m pytest -q -p no:cacheprovider "$test"
