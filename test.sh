#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice:
# once in a plain build and once under AddressSanitizer + UBSan (LeakSanitizer on).
# Then every fuzz target of fuzz/ runs for a short while (scripts/fuzz.sh).
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"
cd "$ORVANE_ROOT"
orv_install_packages

orv_start_xvfb
trap orv_stop_xvfb EXIT

status=0
orv_log "plain build"
orv_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure -j "$(nproc)") || status=1

orv_log "sanitizer build (address, undefined, leak)"
orv_build build-asan -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCHMARKS=OFF
# intercept_tls_get_addr=0: LeakSanitizer's tracer otherwise crashes now and
# then ("Tracer caught signal 11") walking dynamic thread-local blocks that
# Mesa has released; heap leaks are still found, static TLS is still scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ORVANE_ROOT/tests/lsan.supp:print_suppressions=0"
(cd build-asan && ctest --output-on-failure -j "$(nproc)") || status=1

orv_log "fuzz smoke run (each target 15 s)"
scripts/fuzz.sh -t 15 || status=1

[ $status -eq 0 ] && orv_log "all tests passed in both builds" || orv_log "tests FAILED"
exit $status
