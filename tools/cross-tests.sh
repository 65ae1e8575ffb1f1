#!/usr/bin/env bash
# The test suite built for other machines and run by ctest under Debian's qemu-user: armhf
# (32-bit, little-endian), s390x and powerpc (big-endian). There is no binfmt_misc here, so
# ctest starts each test program through the emulator, and the tests start the programs
# under test through it too (the build hands it to them). GoogleTest is built for each
# target from Debian's sources. What cannot hold under an emulator (strace, valgrind, the
# real kernel's answers, this machine's code checks) is skipped and says why.
#
# The emulator loads the target's programs from a root of their own that holds the cross C
# library and an empty loader cache: from the host's paths, the loader of the cross C library
# would pick up a multiarch libc6:ARCH of another release, and a fork or a thread crashes.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
jobs=$(nproc)

# toolchain  triplet  emulator
targets=(
  "armhf arm-linux-gnueabihf qemu-arm-static"
  "s390x s390x-linux-gnu qemu-s390x-static"
  "powerpc powerpc-linux-gnu qemu-ppc-static"
)
packages=(cmake googletest qemu-user-static)
for target in "${targets[@]}"; do
  read -r _ triplet _ <<<"$target"
  packages+=("g++-$triplet")
done
tools/ensure-packages.sh "${packages[@]}" || exit 1

# The counts of a ctest log: "TOTAL FAILED SKIPPED".
counts_of() {
  local log=$1 total failed skipped
  read -r failed total < <(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' "$log")
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log")
  echo "${total:-0} ${failed:-0} $skipped"
}

failed_targets=0
summary=()
for target in "${targets[@]}"; do
  read -r name triplet emulator <<<"$target"
  work=build/cross-tests-$name
  root=$PWD/$work/root
  # The loader looks in /lib and /usr/lib, multiarch directories first; the emulator takes
  # a path from the root where the root has it, else from the host.
  rm -rf "$root" && mkdir -p "$root/etc" "$root/lib" "$root/usr/lib" || exit 1
  ln -s "/usr/$triplet/lib"/* "$root/lib/"
  ln -s "/usr/$triplet/lib" "$root/lib/$triplet"
  ln -s "/usr/$triplet/lib" "$root/usr/lib/$triplet"
  : >"$root/etc/ld.so.cache"

  gtest=$PWD/$work/googletest
  if [ ! -f "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ] &&
    ! { cmake -S /usr/src/googletest -B "$gtest" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$name.cmake" \
      -DCMAKE_INSTALL_PREFIX="$gtest/install" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
      cmake --build "$gtest" -j"$jobs" && cmake --install "$gtest"; } >"$work/googletest.log" 2>&1; then
    echo "cross-tests: $name: GoogleTest did not build:"
    tail -n 20 "$work/googletest.log"
    failed_targets=$((failed_targets + 1))
    continue
  fi

  if ! cmake -S . -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$name.cmake" \
    -DWANTOOLS_WERROR=ON -DGTest_DIR="$gtest/install/lib/cmake/GTest" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="/usr/bin/$emulator;-L;$root" >"$work/build.log" 2>&1 ||
    ! cmake --build "$work/build" -j"$jobs" >>"$work/build.log" 2>&1; then
    echo "cross-tests: $name: the build failed:"
    tail -n 20 "$work/build.log"
    failed_targets=$((failed_targets + 1))
    continue
  fi

  log=$work/ctest.log
  ctest --test-dir "$work/build" -j"$jobs" --output-on-failure >"$log" 2>&1
  status=$?
  read -r total failed skipped < <(counts_of "$log")
  ran=$((total - skipped))
  if [ "$status" -ne 0 ] || [ "$total" -eq 0 ]; then
    echo "cross-tests: $name: $failed of $ran tests failed under $emulator (log: $log):"
    grep -E '^[[:space:]]*[0-9]+ - .* \((Failed|SEGFAULT|Timeout|Not Run|Subprocess aborted|Exception)\)$' "$log"
    grep -B 2 -A 25 -E '\*\*\*(Failed|Exception|Timeout)' "$log" | head -n 120
    failed_targets=$((failed_targets + 1))
  fi
  summary+=("$name: $ran ran, $((ran - failed)) passed, $skipped skipped")
done

joined=$(printf '%s; ' "${summary[@]}")
if [ "$failed_targets" -ne 0 ]; then
  echo "cross-tests: FAILED on $failed_targets target(s): ${joined%; }"
  exit 1
fi
echo "cross-tests: ${joined%; }, under qemu-user"
