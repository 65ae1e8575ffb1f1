#!/bin/bash
# Boots one case of the systemd test: the cached Debian root (image.sh)
# with the project laid over it as its package installs it, the kernel's
# HDLC modules and our emulated card loaded at boot, systemd-networkd
# enabled, and the case's files. The probe unit writes its record to
# WORK/results; the console goes to WORK/console.log.
#
# Usage: boot.sh CASE_DIR BUILD_DIR WORK IMAGE KERNEL_DIR MODULE_DIR
#   CASE_DIR  a directory of cases/: root/ holds files laid over /, a file
#             NAME.crlf there becomes NAME with CRLF line ends; "actions",
#             when there, is run by the probe after its first record; "lay",
#             when there, is run as "lay OVERLAY REPO" to lay more files;
#             "time-limit" holds the boot's seconds, when not the usual
#   IMAGE     the root's archive, as image.sh prints it
# Exits with qemu's status; 124 when the boot ran out of time and was killed.
set -euo pipefail

case_dir=$1 build=$2 work=$3 image=$4 kernel_dir=$5 module_dir=$6
here=$(cd "$(dirname "$0")" && pwd)
release=$(cat "$kernel_dir/release")
# A boot takes 25-40 s under TCG; one that hangs is killed then.
time_limit=120
[ ! -f "$case_dir/time-limit" ] || read -r time_limit <"$case_dir/time-limit"

overlay=$work/overlay
rm -rf "$overlay"
mkdir -p "$overlay"
chmod 755 "$overlay"

# The project as the package installs it.
DESTDIR=$overlay cmake --install "$build" --prefix /usr >/dev/null

# The modules, found by modprobe and loaded at boot. The root's /lib is a
# link to usr/lib.
modules=$overlay/usr/lib/modules/$release
mkdir -p "$modules/kernel/drivers/net/wan" "$modules/extra" "$overlay/etc/modules-load.d"
cp "$kernel_dir"/wan/hdlc*.ko "$modules/kernel/drivers/net/wan/"
cp "$module_dir/wanemu.ko" "$modules/extra/"
# Nothing is built in that depmod needs to know of.
touch "$modules/modules.order" "$modules/modules.builtin" "$modules/modules.builtin.modinfo"
depmod -b "$overlay/usr" "$release"
printf '%s\n' hdlc hdlc_raw hdlc_raw_eth hdlc_cisco hdlc_fr hdlc_ppp wanemu \
  >"$overlay/etc/modules-load.d/wantest.conf"

# systemd-networkd, and the probe.
units=$overlay/etc/systemd/system
mkdir -p "$units/multi-user.target.wants" "$units/sockets.target.wants" "$overlay/usr/lib/wantest"
ln -s /usr/lib/systemd/system/systemd-networkd.service "$units/multi-user.target.wants/"
ln -s /usr/lib/systemd/system/systemd-networkd.socket "$units/sockets.target.wants/"
cp "$here/vm/wantest-probe.service" "$units/"
ln -s ../wantest-probe.service "$units/multi-user.target.wants/"
cp "$here/vm/probe" "$overlay/usr/lib/wantest/"

# The case.
if [ -d "$case_dir/root" ]; then
  cp -r "$case_dir/root/." "$overlay/"
fi
find "$overlay" -name '*.crlf' -print0 | while IFS= read -r -d '' file; do
  sed 's/$/\r/' "$file" >"${file%.crlf}"
  rm "$file"
done
if [ -x "$case_dir/lay" ]; then
  "$case_dir/lay" "$overlay" "$(cd "$here/../../.." && pwd)"
fi
if [ -f "$case_dir/actions" ]; then
  cp "$case_dir/actions" "$overlay/usr/lib/wantest/"
fi
find "$overlay" -type d -exec chmod 755 {} +

# The image's archive and then the overlay's: the kernel unpacks both into
# the same root, later files over earlier ones.
cp "$image" "$work/initrd"
(cd "$overlay" && find . -print0 | LC_ALL=C sort -z |
  cpio --null --create --format=newc --owner=0:0 --quiet) >>"$work/initrd"

smp=2
[ "$(nproc)" -ge 2 ] || smp=1
: >"$work/results"
status=0
timeout --kill-after=5 "$time_limit" qemu-system-x86_64 \
  -machine pc -accel tcg -cpu max -smp "$smp" -m 2G \
  -nodefaults -no-user-config -display none -no-reboot \
  -kernel "$kernel_dir/vmlinuz" -initrd "$work/initrd" \
  -append "console=ttyS0 panic=-1 mitigations=off systemd.show_status=0" \
  -serial "file:$work/console.log" -serial "file:$work/results" \
  </dev/null >"$work/qemu.log" 2>&1 || status=$?
rm -f "$work/initrd"
exit "$status"
