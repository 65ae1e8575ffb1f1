#!/usr/bin/env bash
# Builds the programs for each target of cmake/toolchains with Debian's cross compilers,
# from a configure of its own and without an emulator: nothing built for the target runs
# on the build host. Checks that each program is an executable of the target's machine and
# byte order, that the words file matches the native build's, and that the armhf build's
# package is armhf's and passes lintian.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

# toolchain  compiler package  readelf's machine  byte order
targets=(
  "armhf g++-arm-linux-gnueabihf ARM little"
  "arm64 g++-aarch64-linux-gnu AArch64 little"
  "i386 g++-i686-linux-gnu 80386 little"
  "s390x g++-s390x-linux-gnu S/390 big"
  "powerpc g++-powerpc-linux-gnu PowerPC big"
)
packages=()
for target in "${targets[@]}"; do
  read -r _ package _ <<<"$target"
  packages+=("$package")
done
tools/ensure-packages.sh cmake binutils "${packages[@]}" || exit 1

failed=0
for target in "${targets[@]}"; do
  read -r name _ machine order <<<"$target"
  dir=build/cross-$name
  if ! cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$name.cmake" \
    -DWANTOOLS_TESTS=OFF -DWANTOOLS_WERROR=ON >"$dir.log" 2>&1 ||
    ! cmake --build "$dir" -j"$(nproc)" >>"$dir.log" 2>&1; then
    echo "cross-build: $name: the build failed:"
    tail -n 20 "$dir.log"
    failed=$((failed + 1))
    continue
  fi
  for program in wanmode chanprobe loopcount read-conf; do
    header=$(readelf -h "$dir/bin/$program")
    if ! grep -q "Machine: *.*$machine" <<<"$header" || ! grep -q "Data: .*$order endian" <<<"$header"; then
      echo "cross-build: $name: $program is no $machine $order-endian executable"
      failed=$((failed + 1))
    fi
  done
  if [ -f build/share/wantools/words ] && ! cmp -s build/share/wantools/words "$dir/share/wantools/words"; then
    echo "cross-build: $name: the words file differs from the native build's"
    failed=$((failed + 1))
  fi
done
# One cross build's package, as Debian's cross builds make it: dpkg-shlibdeps reads the
# target's own libc6, of a foreign architecture; the package is of the target's.
tools/ensure-packages.sh dpkg-dev lintian libc6:armhf || exit 1
rm -f build/cross-armhf/wantools_*.deb
if ! (cd build/cross-armhf && cpack -G DEB >cpack.log 2>&1); then
  echo "cross-build: armhf: cpack failed:"
  tail -n 20 build/cross-armhf/cpack.log
  failed=$((failed + 1))
else
  deb=$(echo build/cross-armhf/wantools_*_armhf.deb)
  if [ ! -f "$deb" ]; then
    echo "cross-build: armhf: no package of architecture armhf:" build/cross-armhf/*.deb
    failed=$((failed + 1))
  elif ! tags=$(lintian --fail-on error,warning --pedantic "$deb" 2>&1); then
    echo "cross-build: armhf: lintian reports errors or warnings:"
    echo "$tags"
    failed=$((failed + 1))
  fi
fi

if [ "$failed" -ne 0 ]; then
  echo "cross-build: FAILED: $failed problem(s)"
  exit 1
fi
echo "cross-build: passed: ${#targets[@]} targets built without an emulator; the armhf package is armhf and lintian takes it"
