#!/bin/bash
# Adds to the VM's root what the steps of the ifupdown hook need (see scenarios here):
#   - the hook's files as the package installs them (its programs in /usr/bin): the
#     conffile in /etc/network/if-pre-up.d, linked from if-post-down.d, and ifupdown's
#     other hook directories; the hook, the unit's program and their functions in
#     /usr/libexec/wantools;
#   - Debian's ifup (with ifdown and ifquery) in /usr/local/sbin, and for it Debian's
#     run-parts (BusyBox's has no --verbose) and dash as its /bin/sh, in /usr/local/bin:
#     the steps switch /bin/sh between BusyBox and dash. BusyBox's ifup is the VM's own.
#   - the steps' helpers, /lib/wantest/ifupdown.sh, and interfaces files, in
#     /lib/wantest/ifupdown;
#   - read-conf of BIN_DIR and util-linux's flock, in /usr/local/bin, for the runs of the
#     unit's program and the hook's lock of a card.
# Usage: stage.sh ROOT BIN_DIR [USERLAND]. Debian's ifup comes from the cache that setup.sh
# fills; with USERLAND (an unpacked root of the VM's architecture, as i386-userland.sh makes
# it), it and the other programs come from there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
system_dir=$(cd "$here/.." && pwd)
# shellcheck source-path=SCRIPTDIR source=../common.sh
. "$system_dir/common.sh"
# shellcheck source-path=SCRIPTDIR/../../.. source=tests/support/hook_files.sh
. "$system_dir/../support/hook_files.sh"
root=$1 bin=$2 userland=${3:-}
repo=$(cd "$system_dir/../.." && pwd)

network=$root/etc/network
mkdir -p "$network"/{if-pre-up.d,if-up.d,if-down.d,if-post-down.d,interfaces.d} \
  "$root/run" "$root/var" "$root/usr/local/sbin" "$root/usr/local/bin" \
  "$root/lib/wantest/ifupdown" "$root/usr/libexec/wantools"
ln -sfn ../run "$root/var/run"
# The VM has the programs under test in /usr/bin and the words of wanmode's language in
# /usr/share/wantools.
copy_with_libraries "$root" "$bin/read-conf" /usr/bin "$userland"
configure_hook_files "$repo" "$root/usr/libexec/wantools" /usr/libexec/wantools /usr/bin \
  /usr/bin/read-conf /run/wantools /usr/share/wantools/words
mv "$root/usr/libexec/wantools/ifupdown-conffile" "$network/if-pre-up.d/wanmode"
ln -sfn ../if-pre-up.d/wanmode "$network/if-post-down.d/wanmode"
cp "$here/vm.sh" "$root/lib/wantest/ifupdown.sh"
cp "$here"/interfaces.* "$root/lib/wantest/ifupdown/"

ifup=$system_cache/ifupdown/ifup
[ -z "$userland" ] || ifup=$userland/sbin/ifup
if [ ! -x "$ifup" ]; then
  echo "stage.sh: $ifup is missing: run tests/system/setup.sh" >&2
  exit 1
fi
copy_with_libraries "$root" "$ifup" /usr/local/sbin "$userland"
ln -sfn ifup "$root/usr/local/sbin/ifdown"
ln -sfn ifup "$root/usr/local/sbin/ifquery"
copy_with_libraries "$root" "$userland/bin/run-parts" /usr/local/bin "$userland"
copy_with_libraries "$root" "$userland/bin/dash" /usr/local/bin "$userland"
# util-linux's flock, which the hook's lock of a card takes where there is one (Debian's
# BusyBox has no flock applet), and the unit always.
copy_with_libraries "$root" "$userland/usr/bin/flock" /usr/local/bin "$userland"
