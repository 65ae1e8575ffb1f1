#!/bin/bash
# Prepares what the system test and the sandbox need, and does nothing
# that is already done:
#   - the host tools: qemu (TCG), a static busybox for the VM, cpio, make,
#     and jq and iproute2, which the VM gets copies of;
#   - the kernel that Debian's linux-image-amd64 points to, unpacked into
#     the cache (never installed as this machine's kernel): its image and
#     its generic HDLC modules;
#   - the matching linux-headers package, to build our modules against;
#   - Debian's ifup, from the ifupdown package (unpacked, never installed),
#     for the steps of the ifupdown hook: it needs only the C library.
# Prints the kernel's cache directory on standard output: it holds
# vmlinuz, wan/ with the HDLC modules, and "release" with the version.
#
# Usage: tests/system/setup.sh
# The cache is /var/cache/wantools-system (tests/system/cache where that
# cannot be written), or WANTOOLS_SYSTEM_CACHE.
set -euo pipefail

system_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$system_dir/common.sh"
export DEBIAN_FRONTEND=noninteractive

log() { printf 'setup: %s\n' "$*" >&2; }

apt_updated=0
apt_update_once() {
  if [ "$apt_updated" = 0 ]; then
    log "apt-get update"
    apt-get update -qq >&2
    apt_updated=1
  fi
}

# Runs an apt-get command; when it fails on package lists that are
# missing or out of date, updates them once and tries again.
apt_retry() {
  "$@" >&2 && return 0
  [ "$apt_updated" = 0 ] || return 1
  apt_update_once
  "$@" >&2
}

# Installs the packages that are not installed yet (on standard error: standard output
# carries this script's answer).
need_packages() {
  "$system_dir/../../tools/ensure-packages.sh" "$@" >&2
}

# The kernel image package that linux-image-amd64 depends on right now.
current_image_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1
}

need_packages qemu-system-x86 busybox-static cpio make jq iproute2

image=$(current_image_package)
if [ -z "$image" ]; then
  apt_update_once
  image=$(current_image_package)
fi
if [ -z "$image" ]; then
  log "apt-cache does not know what linux-image-amd64 depends on"
  exit 1
fi
release=${image#linux-image-}
kdir=$system_cache/kernel/$release

if [ ! -f "$kdir/release" ]; then
  log "fetching $image"
  mkdir -p "$system_cache/kernel"
  tmp=$(mktemp -d "$system_cache/kernel/fetch.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  # Downloaded as root: the _apt user cannot write to our private directory.
  (cd "$tmp" && apt_retry apt-get download -qq -o APT::Sandbox::User=root "$image")
  dpkg-deb -x "$tmp/${image}"_*.deb "$tmp/root"
  mkdir -p "$tmp/kernel/wan"
  mv "$tmp/root/boot/vmlinuz-$release" "$tmp/kernel/vmlinuz"
  mv "$tmp/root/lib/modules/$release/kernel/drivers/net/wan"/hdlc*.ko "$tmp/kernel/wan/"
  echo "$release" >"$tmp/kernel/release"
  rm -rf "$kdir"
  mv "$tmp/kernel" "$kdir"
fi

need_packages "linux-headers-$release"
if [ ! -d "/usr/src/linux-headers-$release" ]; then
  log "linux-headers-$release has no tree in /usr/src"
  exit 1
fi

# Debian's ifup of the version apt offers now, kept as ifupdown/ifup.
candidate_version() {
  apt-cache show --no-all-versions "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n 1
}
ifupdown_version=$(candidate_version ifupdown)
if [ -z "$ifupdown_version" ]; then
  apt_update_once
  ifupdown_version=$(candidate_version ifupdown)
fi
idir=$system_cache/ifupdown
if [ -z "$ifupdown_version" ]; then
  log "apt-cache knows no ifupdown package"
  exit 1
fi
if [ "$(cat "$idir/version" 2>/dev/null)" != "$ifupdown_version" ]; then
  log "fetching ifupdown $ifupdown_version"
  ifetch=$(mktemp -d "$system_cache/ifupdown-fetch.XXXXXX")
  trap 'rm -rf "${tmp:-}" "$ifetch"' EXIT
  (cd "$ifetch" && apt_retry apt-get download -qq -o APT::Sandbox::User=root ifupdown)
  dpkg-deb -x "$ifetch"/ifupdown_*.deb "$ifetch/root"
  mkdir -p "$ifetch/ifupdown"
  mv "$ifetch/root/sbin/ifup" "$ifetch/ifupdown/ifup"
  echo "$ifupdown_version" >"$ifetch/ifupdown/version"
  rm -rf "$idir"
  mv "$ifetch/ifupdown" "$idir"
fi

echo "$kdir"
