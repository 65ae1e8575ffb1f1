#!/bin/bash
# Prepares what the system test and the sandbox need, and does nothing
# that is already done:
#   - the host tools: qemu (TCG), a static busybox for the VM, cpio, make,
#     and jq and iproute2, which the VM gets copies of;
#   - the kernel that Debian's linux-image-amd64 (or with i386,
#     linux-image-686 of Debian's i386) points to, unpacked into the cache
#     (never installed as this machine's kernel): its image and its generic
#     HDLC modules;
#   - the matching linux-headers package, to build our modules against
#     (for i386 unpacked into the cache, over this machine's kbuild);
#   - Debian's ifup, from the ifupdown package (unpacked, never installed),
#     for the steps of the ifupdown hook: it needs only the C library;
#   - for i386, the cross compiler and the VM's 32-bit programs
#     (i386-userland.sh): a 32-bit kernel runs none of this machine's.
# Prints the kernel's cache directory on standard output: it holds
# vmlinuz, wan/ with the HDLC modules, and "release" with the version; for
# i386 also headers/, the tree to build modules against, and userland/.
#
# Usage: tests/system/setup.sh [amd64|i386]
# The cache is /var/cache/wantools-system (tests/system/cache where that
# cannot be written), or WANTOOLS_SYSTEM_CACHE.
set -euo pipefail

system_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=common.sh
. "$system_dir/common.sh"
export DEBIAN_FRONTEND=noninteractive

log() { printf 'setup: %s\n' "$*" >&2; }

# Work directories of fetches, removed on exit.
temps=()
trap 'rm -rf "${temps[@]}"' EXIT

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

arch=${1:-amd64}
case $arch in
  amd64) meta=linux-image-amd64 suffix= ;;
  # Debian's kernel for 32-bit x86 CPUs, with the generic HDLC layer as modules.
  i386) meta=linux-image-686:i386 suffix=:i386 ;;
  *)
    log "usage: setup.sh [amd64|i386]"
    exit 2
    ;;
esac

# The kernel image package that the meta package depends on right now.
current_image_package() {
  apt-cache depends "$meta" 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ :]*\)\(:[a-z0-9]*\)\{0,1\}$/\1/p' | head -n 1
}

need_packages qemu-system-x86 busybox-static cpio make jq iproute2
if [ "$arch" = i386 ] && ! dpkg --print-foreign-architectures | grep -qxF i386; then
  log "adding the i386 architecture"
  dpkg --add-architecture i386
  apt_updated=0
  apt_update_once
fi

image=$(current_image_package)
if [ -z "$image" ]; then
  apt_update_once
  image=$(current_image_package)
fi
if [ -z "$image" ]; then
  log "apt-cache does not know what $meta depends on"
  exit 1
fi
release=${image#linux-image-}
kdir=$system_cache/kernel/$release

if [ ! -f "$kdir/release" ]; then
  log "fetching $image"
  mkdir -p "$system_cache/kernel"
  tmp=$(mktemp -d "$system_cache/kernel/fetch.XXXXXX")
  temps+=("$tmp")
  # Downloaded as root: the _apt user cannot write to our private directory.
  (cd "$tmp" && apt_retry apt-get download -qq -o APT::Sandbox::User=root "$image$suffix")
  dpkg-deb -x "$tmp/${image}"_*.deb "$tmp/root"
  mkdir -p "$tmp/kernel/wan"
  mv "$tmp/root/boot/vmlinuz-$release" "$tmp/kernel/vmlinuz"
  mv "$tmp/root/lib/modules/$release/kernel/drivers/net/wan"/hdlc*.ko "$tmp/kernel/wan/"
  echo "$release" >"$tmp/kernel/release"
  rm -rf "$kdir"
  mv "$tmp/kernel" "$kdir"
fi

if [ "$arch" = amd64 ]; then
  need_packages "linux-headers-$release"
  if [ ! -d "/usr/src/linux-headers-$release" ]; then
    log "linux-headers-$release has no tree in /usr/src"
    exit 1
  fi
elif [ ! -f "$kdir/headers/Makefile" ]; then
  # The i386 headers' own tree, unpacked: what it includes (the common
  # headers, kbuild's programs, gcc) is of this machine's architecture.
  log "fetching linux-headers-$release$suffix"
  htmp=$(mktemp -d "$system_cache/kernel/headers.XXXXXX")
  temps+=("$htmp")
  (cd "$htmp" && apt_retry apt-get download -qq -o APT::Sandbox::User=root "linux-headers-$release$suffix")
  deb=$(echo "$htmp/linux-headers-$release"_*.deb)
  read -ra depends < <(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/,/ /g')
  need_packages "${depends[@]}"
  dpkg-deb -x "$deb" "$htmp/root"
  tree=$htmp/root/usr/src/linux-headers-$release
  for link in scripts tools; do
    # Relative to /usr/src in the package: this machine's kbuild.
    target=$(readlink "$tree/$link")
    ln -sfn "$(realpath -m "/usr/src/linux-headers-$release/$target")" "$tree/$link"
    if [ ! -d "$tree/$link/" ]; then
      log "linux-headers-$release: $link points to $(readlink "$tree/$link"), which is missing"
      exit 1
    fi
  done
  rm -rf "$kdir/headers"
  mv "$tree" "$kdir/headers"
fi
if [ "$arch" = i386 ]; then
  need_packages g++-i686-linux-gnu
  "$system_dir/i386-userland.sh" "$system_cache/userland-i386" >&2
  ln -sfn "$system_cache/userland-i386/root" "$kdir/userland"
  echo i386 >"$kdir/arch"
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
  temps+=("$ifetch")
  (cd "$ifetch" && apt_retry apt-get download -qq -o APT::Sandbox::User=root ifupdown)
  dpkg-deb -x "$ifetch"/ifupdown_*.deb "$ifetch/root"
  mkdir -p "$ifetch/ifupdown"
  mv "$ifetch/root/sbin/ifup" "$ifetch/ifupdown/ifup"
  echo "$ifupdown_version" >"$ifetch/ifupdown/version"
  rm -rf "$idir"
  mv "$ifetch/ifupdown" "$idir"
fi

echo "$kdir"
