#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Xvfb.
# With --all (as CI runs it) the suite runs again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets run briefly.
set -euo pipefail
cd "$(dirname "$0")"
all=0
[ "${1:-}" = "--all" ] && all=1
tools/setup.sh
jobs=$(nproc)

run_suite() {
  local dir=$1
  xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 300 --repeat until-pass:2
}

tools/build.sh build
run_suite build

if [ $all -eq 1 ]; then
  tools/build.sh build-asan -DZUNVAR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_suite build-asan
  # The indexing workers under ThreadSanitizer.
  cmake -S . -B build-tsan -G Ninja -DZUNVAR_TSAN=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
  ninja -C build-tsan test_codeintel
  TSAN_OPTIONS=halt_on_error=1 xvfb-run -a build-tsan/tests/test_codeintel --gtest_filter='CodeIntel.*'
  if [ -d tests/fuzz ]; then
    CC=clang CXX=clang++ tools/build.sh build-fuzz -DZUNVAR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    for f in build-fuzz/tests/fuzz/fuzz_*; do
      [ -x "$f" ] || continue
      echo "fuzzing $(basename "$f")"
      ASAN_OPTIONS=detect_leaks=0 "$f" -max_total_time=20 -rss_limit_mb=2048 >/dev/null 2>"$f.log" || { tail -40 "$f.log"; exit 1; }
    done
  fi
fi
