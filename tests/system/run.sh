#!/bin/bash
# The system test: runs the steps of tests/system/scenarios, then those of
# the ifupdown hook (tests/system/ifupdown/scenarios), against the real Linux
# kernel, in one boot of a throwaway qemu VM (TCG, no KVM needed) that holds
# the kernel's generic HDLC layer, our emulated WAN card and telephony device
# (tests/system/modules), and wanmode, chanprobe and loopcount as built in
# this tree; then the boots of Debian with systemd of tests/system/systemd.
#
# Usage: tests/system/run.sh [BUILD_DIR]
#   BUILD_DIR  the CMake build directory whose bin/ holds the programs
#              (default: build). Build the tree first.
# Prints each failing step and check and the line "N passed, N failed" of
# both parts; exits 0 only when every step and check passed. WANTOOLS_SYSTEM_KEEP=1 keeps the work directory
# (steps, initramfs, console log, raw results) and prints where it is.
set -euo pipefail

system_dir=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$system_dir/../.." && pwd)
build=${1:-$repo/build}
bin=$build/bin
# The VM runs every step in well under this; a hung VM is killed then.
time_limit=300

# shellcheck source=common.sh
. "$system_dir/common.sh"

need_programs run.sh "$bin"

work=$(mktemp -d "${TMPDIR:-/tmp}/wantest-system.XXXXXX")
vm_pid=
cleanup() {
  if [ -n "$vm_pid" ]; then
    kill "$vm_pid" 2>/dev/null || true
    wait "$vm_pid" 2>/dev/null || true
  fi
  remove_work run.sh "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

system_setup
build_modules
(cd "$system_dir" && awk -v out="$work" -f scenarios.awk scenarios ifupdown/scenarios)
"$system_dir/build-initramfs.sh" "$kernel_dir" "$module_dir" "$bin" \
  "$work/initrd" "$work/steps"

echo "system test: booting Linux $kernel_release in qemu for $(ls "$work/steps" | wc -l) steps" >&2
vm_command test "$work/initrd"
: >"$work/results"
timeout --kill-after=5 "$time_limit" "${vm_cmd[@]}" \
  -serial "file:$work/console.log" -serial "file:$work/results" \
  </dev/null >"$work/qemu.log" 2>&1 &
vm_pid=$!
vm_status=0
wait "$vm_pid" || vm_status=$?
vm_pid=

# The summary line comes last: first what went wrong with the VM itself.
status=0
awk -f "$system_dir/compare.awk" "$work/expected" "$work/results" \
  >"$work/report" || status=1
if [ "$vm_status" -ne 0 ]; then
  if [ "$vm_status" -eq 124 ]; then
    echo "system test: the VM ran longer than $time_limit s and was killed"
  else
    echo "system test: qemu exited with status $vm_status"
  fi
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "--- qemu and the VM's console (last lines) ---"
  tail -n 30 "$work/qemu.log" "$work/console.log" || true
  echo "---"
fi
sed '$d' "$work/report"

# Then the boots of Debian with systemd, udev and networkd (systemd/run.sh): its failing
# checks, its timings and its count, and last the count of both parts.
systemd_status=0
"$system_dir/systemd/run.sh" "$build" >"$work/systemd-report" 2>"$work/systemd.log" ||
  systemd_status=$?
grep -v '^PASS ' "$work/systemd-report" || true
if [ "$systemd_status" -ne 0 ]; then
  status=1
  grep -q '^systemd: [0-9]* passed' "$work/systemd-report" || cat "$work/systemd.log"
fi
read -r passed _ failed _ < <(tail -n 1 "$work/report")
read -r _ systemd_passed _ systemd_failed _ < <(grep '^systemd: [0-9]* passed' "$work/systemd-report" ||
  echo "systemd: 0 passed, 1 failed")
echo "$((passed + systemd_passed)) passed, $((failed + systemd_failed)) failed"
exit "$status"
