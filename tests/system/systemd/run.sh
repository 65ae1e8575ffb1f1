#!/bin/bash
# The systemd part of the system test: each case of cases/ is one boot of
# Debian with systemd, udev and systemd-networkd (boot.sh), whose record is
# checked against the case's table (check.awk).
#
# Usage: tests/system/systemd/run.sh [BUILD_DIR [CASE...]]
#   BUILD_DIR  the CMake build directory (default: build); built already
#   CASE       the names of the cases to boot (default: all of them)
# A case whose directory holds a file "boots" with a number N is booted N
# times, each boot checked on its own as CASE.1 ... CASE.N: for what may come
# out otherwise from boot to boot, such as units that start at once.
# Prints a line for each check and last "systemd: N passed, N failed";
# exits 0 only when every check passed. WANTOOLS_SYSTEM_KEEP=1 keeps the
# work directory (each boot's record and console) and prints where it is.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
system_dir=$(cd "$here/.." && pwd)
repo=$(cd "$system_dir/../.." && pwd)
build=$(realpath "${1:-$repo/build}")
shift || true
# shellcheck source=SCRIPTDIR/../common.sh
. "$system_dir/common.sh"

need_programs systemd/run.sh "$build/bin"
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for dir in "$here"/cases/*/; do
    dir=${dir%/}
    cases+=("${dir##*/}")
  done
fi

"$repo/tools/ensure-packages.sh" kmod >&2
system_setup
build_modules
image=$("$here/image.sh")

work=$(mktemp -d "${TMPDIR:-/tmp}/wantest-systemd.XXXXXX")
trap 'remove_work systemd/run.sh "$work"' EXIT

passed=0 failed=0
for name in "${cases[@]}"; do
  # A case with a "packages" file boots an image with those packages too.
  case_image=$image
  [ ! -f "$here/cases/$name/packages" ] ||
    case_image=$("$here/image.sh" "$(cat "$here/cases/$name/packages")")
  boots=1
  [ ! -f "$here/cases/$name/boots" ] || read -r boots <"$here/cases/$name/boots"
  for ((boot = 1; boot <= boots; boot++)); do
    run=$name
    [ "$boots" -eq 1 ] || run=$name.$boot
    mkdir -p "$work/$run"
    echo "systemd: booting case $run" >&2
    status=0
    "$here/boot.sh" "$here/cases/$name" "$build" "$work/$run" "$case_image" \
      "$kernel_dir" "$module_dir" || status=$?
    if [ "$status" -ne 0 ]; then
      echo "FAIL $run: qemu exited with status $status (124: killed at the time limit)"
      tail -n 20 "$work/$run/console.log" "$work/$run/qemu.log" 2>/dev/null || true
      failed=$((failed + 1))
    fi
    awk -v name="$run" -f "$here/check.awk" "$here/cases/$name/expect" \
      "$work/$run/results" >"$work/$run/report" || true
    sed '$d' "$work/$run/report"
    read -r p _ f _ < <(tail -n 1 "$work/$run/report")
    passed=$((passed + p)) failed=$((failed + f))
  done
done
echo "systemd: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
