#!/bin/bash
# The system test: runs the steps of tests/system/scenarios, then those of
# the ifupdown hook (tests/system/ifupdown/scenarios), against the real Linux
# kernel, in one boot of a throwaway qemu VM (TCG, no KVM needed) that holds
# the kernel's generic HDLC layer, our emulated WAN card and telephony device
# (tests/system/modules), and wanmode, chanprobe and loopcount as built in
# this tree, and last the races and odd names of named PVCs (tests/system/pvc-races);
# at the same time, in a second boot, the steps of the card's two
# ports cabled back to back (tests/system/back-to-back). Both boots run
# again, at the same time, on Debian's i386 kernel (qemu-system-i386), with
# this tree built for i386 (cmake/toolchains/i386.cmake, in
# BUILD_DIR/i386) and Debian's i386 busybox and tools (i386-userland.sh):
# the same tables, the same expected outputs, every record in its 32-bit
# layout. Then the boots of Debian with systemd of tests/system/systemd
# (x86-64 only).
#
# Usage: tests/system/run.sh [BUILD_DIR]
#   BUILD_DIR  the CMake build directory whose bin/ holds the programs
#              (default: build). Build the tree first.
# Prints each failing step and check (those of the i386 boots marked so) and
# last the line "N passed, N failed (x86-64: N passed, N failed; i386: ...;
# systemd: ...)" of all the boots and of each kind; exits 0 only when every step and
# check passed. WANTOOLS_SYSTEM_I386=0 skips the i386 boots. WANTOOLS_SYSTEM_KEEP=1 keeps the work directory
# (for each boot its steps, initramfs, console log, raw results) and prints where it is.
set -euo pipefail

system_dir=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$system_dir/../.." && pwd)
build=${1:-$repo/build}
bin=$build/bin
# Each VM runs its steps in well under this; a hung VM is killed then.
time_limit=300

# shellcheck source=common.sh
. "$system_dir/common.sh"

need_programs run.sh "$bin"

work=$(mktemp -d "${TMPDIR:-/tmp}/wantest-system.XXXXXX")
boots=()
boot_kernels=()
vm_pids=()
cleanup() {
  local pid
  for pid in "${vm_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  remove_work run.sh "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a VM in the background on the steps of scenario tables, in
# $work/NAME: its steps, initramfs, console log and results. The VM boots
# kernel_dir with the programs of bin.
#   start_boot NAME TABLE...
start_boot() {
  local name=$1 dir=$work/$1
  shift
  mkdir -p "$dir"
  (cd "$system_dir" && awk -v out="$dir" -f scenarios.awk "$@")
  "$system_dir/build-initramfs.sh" "$kernel_dir" "$module_dir" "$bin" \
    "$dir/initrd" "$dir/steps"
  echo "system test: booting Linux $kernel_release in qemu for $(ls "$dir/steps" | wc -l) steps ($name)" >&2
  vm_command test "$dir/initrd"
  : >"$dir/results"
  timeout --kill-after=5 "$time_limit" "${vm_cmd[@]}" \
    -serial "file:$dir/console.log" -serial "file:$dir/results" \
    </dev/null >"$dir/qemu.log" 2>&1 &
  vm_pids+=("$!")
  boots+=("$name")
  boot_kernels+=("$kernel_label")
}

# Starts both boots, named with SUFFIX.
#   start_boots SUFFIX
start_boots() {
  local lmi frame_relay=() back_to_back=$system_dir/back-to-back tables=$work/back-to-back$1
  start_boot "main$1" scenarios ifupdown/scenarios pvc-races check-honesty
  mkdir -p "$tables"
  # The Frame Relay steps once for each LMI type.
  for lmi in ansi ccitt cisco; do
    sed "s/@LMI@/$lmi/g" "$back_to_back/frame-relay" >"$tables/frame-relay.$lmi"
    frame_relay+=("$tables/frame-relay.$lmi")
  done
  start_boot "back-to-back$1" back-to-back/scenarios "${frame_relay[@]}" \
    back-to-back/state back-to-back/watch
}

system_setup
build_modules
kernel_label=x86-64
start_boots ""
kernels=(x86-64)

# The i386 boots test this tree's own i386 build, not BUILD_DIR's programs:
# a run for a build of other programs (WANTOOLS_SYSTEM_BUSYBOX_ONLY=1) skips them.
if [ "${WANTOOLS_SYSTEM_I386:-1}" = 1 ] && [ "${WANTOOLS_SYSTEM_BUSYBOX_ONLY:-0}" != 1 ]; then
  system_setup i386
  build_modules
  bin=$build/i386/bin
  echo "system test: building the programs for i386 in $build/i386" >&2
  if ! { cmake -S "$repo" -B "$build/i386" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/i386.cmake" \
    -DWANTOOLS_TESTS=OFF -DWANTOOLS_WERROR=ON &&
    cmake --build "$build/i386" -j4 --target "${vm_targets[@]}"; } >"$work/i386-build.log" 2>&1; then
    tail -n 30 "$work/i386-build.log"
    echo "system test: the build for i386 failed" >&2
    exit 1
  fi
  kernel_label=i386
  start_boots -i386
  kernels+=(i386)
fi

# For each boot, the summary line comes last: first what went wrong with the
# VM itself.
status=0 passed=0 failed=0
declare -A kernel_passed=() kernel_failed=()
for i in "${!boots[@]}"; do
  dir=$work/${boots[$i]}
  vm_status=0
  wait "${vm_pids[$i]}" || vm_status=$?
  vm_pids[i]=
  boot_status=0
  awk -f "$system_dir/compare.awk" "$dir/expected" "$dir/results" \
    >"$dir/report" || boot_status=1
  if [ "$vm_status" -ne 0 ]; then
    if [ "$vm_status" -eq 124 ]; then
      echo "system test (${boots[$i]}): the VM ran longer than $time_limit s and was killed"
    else
      echo "system test (${boots[$i]}): qemu exited with status $vm_status"
    fi
    boot_status=1
  fi
  if [ "$boot_status" -ne 0 ]; then
    status=1
    echo "--- qemu and the VM's console (${boots[$i]}, last lines) ---"
    tail -n 30 "$dir/qemu.log" "$dir/console.log" || true
    echo "---"
  fi
  kernel=${boot_kernels[$i]}
  if [ "$kernel" = x86-64 ]; then
    sed '$d' "$dir/report"
  else
    sed "\$d; s/^FAIL /FAIL ($kernel) /" "$dir/report"
  fi
  read -r boot_passed _ boot_failed _ < <(tail -n 1 "$dir/report")
  passed=$((passed + boot_passed)) failed=$((failed + boot_failed))
  kernel_passed[$kernel]=$((${kernel_passed[$kernel]:-0} + boot_passed))
  kernel_failed[$kernel]=$((${kernel_failed[$kernel]:-0} + boot_failed))
done

# Then the boots of Debian with systemd, udev and networkd (systemd/run.sh): its failing
# checks, its timings and its count, and last the count of both parts. They boot the
# package's layout, so WANTOOLS_SYSTEM_BUSYBOX_ONLY=1 (a build of other programs) skips them.
systemd_status=0
if [ "${WANTOOLS_SYSTEM_BUSYBOX_ONLY:-0}" = 1 ]; then
  echo "systemd: 0 passed, 0 failed (skipped)" >"$work/systemd-report"
else
  "$system_dir/systemd/run.sh" "$build" >"$work/systemd-report" 2>"$work/systemd.log" ||
    systemd_status=$?
fi
grep -v '^PASS ' "$work/systemd-report" || true
if [ "$systemd_status" -ne 0 ]; then
  status=1
  grep -q '^systemd: [0-9]* passed' "$work/systemd-report" || cat "$work/systemd.log"
fi
read -r _ systemd_passed _ systemd_failed _ < <(grep '^systemd: [0-9]* passed' "$work/systemd-report" ||
  echo "systemd: 0 passed, 1 failed")
counts=
for kernel in "${kernels[@]}"; do
  counts+="$kernel: ${kernel_passed[$kernel]} passed, ${kernel_failed[$kernel]} failed; "
done
echo "$((passed + systemd_passed)) passed, $((failed + systemd_failed)) failed" \
  "(${counts}systemd: $systemd_passed passed, $systemd_failed failed)"
exit "$status"
