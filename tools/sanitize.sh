#!/usr/bin/env bash
# The whole unit and command-line test suite, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan, warnings as errors. Every sanitizer report ends
# the process that made it (halt_on_error, abort_on_error) and is also written to a file of
# its own, so a report from any process fails this script, even one whose output a test
# threw away.
#
#   tools/sanitize.sh
#
# The programs under test run with the fake kernel preloaded, ahead of the sanitizer
# runtime: verify_asan_link_order=0 allows that, and the test runner passes ASAN_OPTIONS and
# UBSAN_OPTIONS through to them.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
build=$root/build-asan
jobs=$(nproc)

summary() {
  echo "sanitize: $*"
}

tools/ensure-packages.sh cmake make g++ libgtest-dev libgmock-dev || {
  summary "FAILED: could not install the build tools"
  exit 1
}

mkdir -p "$build"
if ! cmake -S . -B "$build" -DWANTOOLS_SANITIZE=ON -DWANTOOLS_WERROR=ON >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  summary "FAILED: configure"
  exit 1
fi
if ! cmake --build "$build" -j"$jobs"; then
  summary "FAILED: build"
  exit 1
fi

reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
common="halt_on_error=1:abort_on_error=1:print_stacktrace=1:log_path=$reports/report"
export ASAN_OPTIONS="$common:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_invalid_pointer_pairs=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="$common"
export LSAN_OPTIONS="print_suppressions=0"

ctest --test-dir "$build" --output-on-failure -j"$jobs" 2>&1 | tee "$build/ctest.log"
status=${PIPESTATUS[0]}
# ctest's closing line: "100% tests passed, 0 tests failed out of N".
counts=$(grep -E '^[0-9]+% tests passed, ' "$build/ctest.log" | tail -n 1)

shopt -s nullglob
found=("$reports"/report*)
if [ ${#found[@]} -gt 0 ]; then
  for file in "${found[@]}"; do
    echo "---- $file"
    cat "$file"
  done
  summary "FAILED: ${#found[@]} sanitizer report(s) in $reports"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  summary "FAILED: tests failed under the sanitizers (ctest status $status)"
  exit 1
fi
summary "passed: ${counts:-no test ran}, under AddressSanitizer and UBSan, with no report"
