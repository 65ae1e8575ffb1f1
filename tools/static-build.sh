#!/usr/bin/env bash
# The static build (-DWANTOOLS_STATIC=ON), for images without a shared C library: builds it,
# checks that wanmode, chanprobe and loopcount load nothing, and runs the system test's
# boots on the real kernel with those programs (the systemd boots take the package's
# layout, which stays dynamic).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
dir=build/static
if ! cmake -S . -B "$dir" -DWANTOOLS_STATIC=ON -DWANTOOLS_TESTS=OFF -DWANTOOLS_WERROR=ON >/dev/null ||
  ! cmake --build "$dir" -j"$(nproc)" >/dev/null; then
  echo "static-build: FAILED: the build failed"
  exit 1
fi
for program in wanmode chanprobe loopcount; do
  if readelf -d "$dir/bin/$program" | grep -q '(NEEDED)'; then
    echo "static-build: FAILED: $program loads shared libraries:"
    readelf -d "$dir/bin/$program" | grep '(NEEDED)'
    exit 1
  fi
done
if ! WANTOOLS_SYSTEM_BUSYBOX_ONLY=1 tests/system/run.sh "$dir"; then
  echo "static-build: FAILED: the system test failed with the static programs"
  exit 1
fi
echo "static-build: passed: the static programs load nothing and pass the system test's boots"
