#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (ASan + UBSan) in
# build-fuzz/ and runs each for a given time.
#
#   scripts/fuzz.sh [-t SECONDS] [-j JOBS] [TARGET...]
#
#   -t SECONDS  how long each target runs (default 15)
#   -j JOBS     parallel fuzzing processes per target (libFuzzer's -fork;
#               default 1, a single process)
#   TARGET      xml_events scene_load bitmap_read texture_bitmap form_read
#               model_import
#               (default: all, run side by side)
#
# Each target's corpus grows in build-fuzz/corpus/TARGET, seeded from
# tests/data and fuzz/seeds on every run; what a run finds (crash-*, leak-*,
# timeout-*, oom-* files) goes to build-fuzz/findings/TARGET, the log to
# build-fuzz/logs/TARGET.log. The script fails when anything was found.
# Reproduce a finding: build-fuzz/fuzz_TARGET FILE
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ORVANE_ROOT"

seconds=15
jobs=1
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j JOBS] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
ALL_TARGETS=(xml_events scene_load bitmap_read texture_bitmap form_read model_import)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${ALL_TARGETS[@]}")

orv_install_packages
out="$ORVANE_ROOT/build-fuzz"
orv_log "fuzz build (clang, libFuzzer, address, undefined)"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$ORVANE_ROOT/fuzz" -B "$out" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$out" --parallel "$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target "${build_targets[@]}"

# Seeds: the documents, bitmaps and form descriptions of the tests
seed() {
  local t=$1 dir="$out/corpus/$1" f
  mkdir -p "$dir"
  case $t in
    xml_events)
      for f in tests/data/scenes/*.xml tests/data/xml/*.xml; do
        { printf '\000'; cat "$f"; } >"$dir/seed-plain-$(basename "$f")"
        { printf '\017'; cat "$f"; } >"$dir/seed-modes-$(basename "$f")"
      done ;;
    scene_load)
      cp tests/data/scenes/*.xml tests/data/xml/*.xml "$dir/" ;;
    bitmap_read)
      cp tests/data/scenes/*.bmp fuzz/seeds/bmp/*.bmp "$dir/" ;;
    texture_bitmap)
      for f in tests/data/scenes/*.bmp fuzz/seeds/bmp/*.bmp; do
        # alpha 0.5, tmDecal, colour key red, keyed alpha 0, no second image
        { printf '\175\001\377\000\000\000\377\377'; cat "$f"; } >"$dir/seed-$(basename "$f")"
      done
      # a second image for the alpha bitmap
      local first; first=$(stat -c %s fuzz/seeds/bmp/rgb24.bmp)
      { printf '\372\003\000\000\000\200'; printf "\\$(printf %03o "$first")\\000";
        cat fuzz/seeds/bmp/rgb24.bmp fuzz/seeds/bmp/pal8bit.bmp; } >"$dir/seed-two-images" ;;
    form_read)
      cp fuzz/seeds/form/*.form "$dir/"
      # the demonstration's form, its handlers left out (FuzzForm has others)
      sed -e '0,/^object /s/: TForm1/: FuzzForm/' -e '/^ *On[A-Za-z]* = /d' demo/Form1.form >"$dir/seed-demo.form" ;;
    model_import)
      # a hint byte and a small model of each format (made by make_seeds.py)
      find fuzz/seeds/model_import -type f ! -name '*.py' -exec cp {} "$dir/" \; ;;
  esac
}

max_len() {
  case $1 in
    xml_events) echo 8192 ;;
    *) echo 16384 ;;
  esac
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ORVANE_ROOT/tests/lsan.supp:print_suppressions=0"
export ORVANE_HEADLESS=1

mkdir -p "$out/logs"
pids=()
for t in "${targets[@]}"; do
  seed "$t"
  mkdir -p "$out/findings/$t"
  args=(-max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=20 -rss_limit_mb=2048
        -artifact_prefix="$out/findings/$t/" -print_final_stats=1)
  [ "$jobs" -gt 1 ] && args+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  orv_log "fuzzing $t for ${seconds}s ($jobs process(es))"
  (cd "$out/findings/$t" && exec "$out/fuzz_$t" "${args[@]}" "$out/corpus/$t") >"$out/logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}" || status=1
  found=$(find "$out/findings/$t" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
  [ "$found" -gt 0 ] && status=1
  stats=$(grep -aE '^#[0-9]+.*(DONE|cov:)' "$out/logs/$t.log" | tail -n 1 || true)
  execs=$(grep -aE '^stat::number_of_executed_units' "$out/logs/$t.log" | awk '{s+=$2} END {print s+0}' || true)
  orv_log "$t: $stats"
  [ "$jobs" -le 1 ] && orv_log "$t: $execs executions"
  orv_log "$t: $found finding(s) in build-fuzz/findings/$t"
done
[ $status -eq 0 ] && orv_log "fuzzing found nothing" || orv_log "fuzzing FOUND problems (see build-fuzz/logs and build-fuzz/findings)"
exit $status
