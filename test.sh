#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Xvfb.
# With --all (as CI runs it) the whole suite also runs under AddressSanitizer
# with UndefinedBehaviorSanitizer and under ThreadSanitizer, the fuzz targets
# run for a bounded total time, and the Windows layer is cross-built with MinGW-w64
# and its test programs run under Wine. Each phase prints how long it took.
set -euo pipefail
cd "$(dirname "$0")"
all=0
[ "${1:-}" = "--all" ] && all=1
jobs=$(nproc)
fuzz_budget=${ZUNVAR_FUZZ_SECONDS:-150}
start_all=$SECONDS

phase() {
  local name=$1 t0=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - t0)) s"
}

# run_suite DIR [ctest options...]
run_suite() {
  local dir=$1
  shift
  xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 300 "$@"
}

# Each libFuzzer target gets an equal share of the budget.
run_fuzzers() {
  local targets=(build-fuzz/tests/fuzz/fuzz_*)
  local share=$((fuzz_budget / ${#targets[@]}))
  [ $share -lt 5 ] && share=5
  for f in "${targets[@]}"; do
    [ -x "$f" ] || continue
    echo "fuzzing $(basename "$f") for $share s"
    ASAN_OPTIONS=detect_leaks=0 "$f" -max_total_time=$share -rss_limit_mb=2048 >/dev/null 2>"$f.log" || { tail -40 "$f.log"; return 1; }
  done
}

# The Windows test programs under Wine: no display (consoles then end at once instead of waiting for a
# key), a private prefix removed afterwards, the Russian locale for the code-page cases (ANSI 1251, OEM 866).
run_windows_tests() {
  local loc=build-win/locale prefix rc=0
  [ -d "$loc/ru_RU.UTF-8" ] || { mkdir -p "$loc" && localedef -i ru_RU -f UTF-8 "$loc/ru_RU.UTF-8"; }
  prefix=$(mktemp -d)
  for t in build-win/win-bin/test_windows*.exe; do
    env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES=hhctrl.ocx=d \
      LOCPATH="$PWD/$loc" LC_ALL=ru_RU.UTF-8 timeout 600 /usr/lib/wine/wine64 "$t" || rc=$?
  done
  WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w 2>/dev/null || true
  rm -rf "$prefix"
  return $rc
}

phase setup tools/setup.sh
phase build tools/build.sh build
phase tests run_suite build

if [ $all -eq 1 ]; then
  phase build-asan tools/build.sh build-asan -DZUNVAR_SANITIZE=ON -DZUNVAR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    phase tests-asan run_suite build-asan
  phase build-tsan tools/build.sh build-tsan -DZUNVAR_TSAN=ON -DZUNVAR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  # GTK's own libraries are not instrumented: their internal locking is not ours to judge.
  # On a small machine ThreadSanitizer keeps to the subsystems whose code starts threads.
  tsan_scope=()
  if [ "$jobs" -lt 4 ]; then
    tsan_scope=(-L threads)
    echo "ThreadSanitizer run: the threaded subsystems only ($jobs cores)"
  fi
  TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1" phase tests-tsan run_suite build-tsan "${tsan_scope[@]}"
  phase build-win tools/build.sh build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
  phase tests-win run_windows_tests
  if [ -d tests/fuzz ]; then
    CC=clang CXX=clang++ phase build-fuzz tools/build.sh build-fuzz -DZUNVAR_FUZZ=ON -DZUNVAR_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo fuzz_all
    phase fuzz run_fuzzers
  fi
fi
echo "== total: $((SECONDS - start_all)) s"
