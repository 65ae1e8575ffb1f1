#!/bin/bash
# Builds the VM's initramfs: busybox, the kernel's generic HDLC modules,
# our test modules, the programs of this tree with the shared libraries
# they need, jq, nice, bash and iproute2's ip from this machine, the VM's init and
# helpers, (optionally) scenario steps or examples, and the ifupdown hook
# with Debian's ifup (ifupdown/stage.sh). For a kernel whose cache holds
# userland/ (the i386 one), busybox and the other programs come from there.
#
# Usage: build-initramfs.sh KERNEL_DIR MODULE_DIR BIN_DIR OUTPUT [STEPS_DIR]
#   KERNEL_DIR  the kernel's cache directory, as setup.sh prints it
#   MODULE_DIR  where wanemu.ko and kestctl.ko were built
#   BIN_DIR     where wanmode, chanprobe and loopcount were built
#   OUTPUT      the initramfs to write (an uncompressed newc cpio archive)
#   STEPS_DIR   what the VM runs: scenario steps, as scenarios.awk writes them,
#               or examples, as examples.awk writes them
set -euo pipefail

if [ $# -lt 4 ] || [ $# -gt 5 ]; then
  echo "usage: $0 KERNEL_DIR MODULE_DIR BIN_DIR OUTPUT [STEPS_DIR]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
system_dir=$here
# shellcheck source=common.sh
. "$here/common.sh"
kernel=$1 modules=$2 bin=$3 output=$4 steps=${5:-}
# Where the VM's programs other than ours come from: this machine, or the
# kernel's own userland.
userland=
[ ! -d "$kernel/userland" ] || userland=$(cd "$kernel/userland" && pwd -P)

root=$(mktemp -d "${TMPDIR:-/tmp}/wantest-initramfs.XXXXXX")
trap 'rm -rf "$root"' EXIT

chmod 755 "$root"
mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,lib/modules,lib/wantest,etc,proc,sys,dev,tmp,root,mnt}
chmod 1777 "$root/tmp"

# busybox, with a link for every applet it has.
cp "$userland/bin/busybox" "$root/bin/busybox"
# The same Debian busybox on this machine knows the applets where the other
# architecture's cannot run here.
list=$userland/bin/busybox
"$list" true 2>/dev/null || list=/bin/busybox
for applet in $("$list" --list-full); do
  [ -e "$root/$applet" ] || ln -s /bin/busybox "$root/$applet"
done

# The programs under test and what they link against.
need_programs "$0" "$bin"
for program in wanmode chanprobe loopcount; do
  copy_with_libraries "$root" "$bin/$program" /usr/bin "$userland"
done
# What the examples of the README and the manuals use beside BusyBox: jq, nice
# (which this BusyBox lacks), and iproute2's ip (-j, -d) where Debian has it,
# in BusyBox's place; BusyBox's stays "busybox ip". The ifupdown steps switch
# /sbin/ip as they switch /bin/sh. BusyBox's sh and its applets run BusyBox's
# ip ahead of any PATH, so the sandbox's shell is bash, with the terminal
# descriptions that its line editor reads.
copy_with_libraries "$root" "$userland/usr/bin/jq" /usr/bin "$userland"
copy_with_libraries "$root" "$userland/usr/bin/nice" /usr/bin "$userland"
copy_with_libraries "$root" "$userland/bin/ip" /bin "$userland"
ln -sfn /bin/ip "$root/sbin/ip"
cp -r /etc/iproute2 "$root/etc/"
copy_with_libraries "$root" "$userland/bin/bash" /bin "$userland"
cp -r /lib/terminfo "$root/lib/"
# The words of wanmode's language, which the build writes beside its programs' folder.
mkdir -p "$root/usr/share/wantools"
cp "$bin/../share/wantools/words" "$root/usr/share/wantools/"

# The kernel's generic HDLC layer and protocols, and our modules.
for m in hdlc hdlc_raw hdlc_raw_eth hdlc_cisco hdlc_fr hdlc_ppp; do
  cp "$kernel/wan/$m.ko" "$root/lib/modules/"
done
cp "$modules/wanemu.ko" "$modules/kestctl.ko" "$root/lib/modules/"

cp "$here/vm/init" "$root/init"
cp "$here/vm/profile" "$root/etc/profile"
cp "$here/vm/lib.sh" "$here/vm/pvc-races.sh" "$here/vm/run-steps" "$here/vm/run-examples" "$here/vm/demo" "$root/lib/wantest/"
chmod +x "$root/init" "$root/lib/wantest/run-steps" "$root/lib/wantest/run-examples" "$root/lib/wantest/demo"
printf '%s\n' "root:x:0:0:root:/root:/bin/sh" "nobody:x:65534:65534:nobody:/:/bin/sh" >"$root/etc/passwd"
printf '%s\n' "root:x:0:" "nogroup:x:65534:" >"$root/etc/group"
if [ -n "$steps" ]; then
  cp -r "$steps" "$root/lib/wantest/steps"
fi
# The ifupdown hook, Debian's ifup, and what their steps use.
"$here/ifupdown/stage.sh" "$root" "$bin" "$userland"

(cd "$root" && find . -print0 | LC_ALL=C sort -z |
  cpio --null --create --format=newc --owner=0:0 --quiet) >"$output.tmp"
mv "$output.tmp" "$output"
