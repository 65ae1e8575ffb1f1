#!/bin/bash
# Unpacks (never installs) the Debian i386 packages whose programs the VM of
# the i386 kernel runs in place of this machine's: busybox, and what
# build-initramfs.sh and ifupdown/stage.sh copy beside it (jq, iproute2's ip,
# bash, nice, Debian's ifup, run-parts, dash, flock) with their libraries, and
# the C++ runtime that read-conf needs. DIR/root is laid out as a merged /usr
# host is (/bin, /sbin and /lib link into /usr), so that the programs are found
# under this machine's paths. Does nothing when DIR holds the versions that apt
# offers now.
#
# Usage: tests/system/i386-userland.sh DIR
set -euo pipefail

dir=${1:?usage: i386-userland.sh DIR}
log() { printf 'i386-userland: %s\n' "$*" >&2; }

# The packages, by what needs them; build-initramfs.sh checks that every
# library a program needs is here.
packages=(
  libc6 libgcc-s1 libstdc++6 busybox-static
  jq libjq1 libonig5
  iproute2 libbpf1 libelf1 zlib1g libmnl0 libcap2 libselinux1 libpcre2-8-0 libbsd0 libmd0
  libxtables12 libdb5.3 libtirpc3 libgssapi-krb5-2 libkrb5-3 libk5crypto3 libkrb5support0
  libcom-err2 libkeyutils1 libssl3
  bash libtinfo6 coreutils libacl1 libattr1 libgmp10
  ifupdown dash debianutils util-linux
)

# "NAME VERSION" of each package as apt offers it now.
versions() {
  local p
  for p in "${packages[@]}"; do
    printf '%s %s\n' "$p" "$(apt-cache show --no-all-versions "$p:i386" 2>/dev/null |
      sed -n 's/^Version: //p' | head -n 1)"
  done
}

wanted=$(versions)
if grep -q ' $' <<<"$wanted"; then
  apt-get update -qq
  wanted=$(versions)
fi
if grep ' $' <<<"$wanted" >&2; then
  log "apt knows no i386 package of the names above"
  exit 1
fi
if [ "$(cat "$dir/packages" 2>/dev/null)" = "$wanted" ] && [ -d "$dir/root" ]; then
  exit 0
fi

log "fetching ${#packages[@]} i386 packages"
mkdir -p "$dir"
tmp=$(mktemp -d "$dir/fetch.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && apt-get download -qq -o APT::Sandbox::User=root "${packages[@]/%/:i386}")
mkdir -p "$tmp/unpacked/usr/bin" "$tmp/unpacked/usr/sbin" "$tmp/unpacked/usr/lib"
for deb in "$tmp"/*.deb; do
  dpkg-deb -x "$deb" "$tmp/unpacked"
done
# The merged /usr: the top directories' contents go under usr/.
for top in bin sbin lib; do
  if [ -d "$tmp/unpacked/$top" ]; then
    cp -a "$tmp/unpacked/$top/." "$tmp/unpacked/usr/$top/"
    rm -rf "${tmp:?}/unpacked/$top"
  fi
  ln -s "usr/$top" "$tmp/unpacked/$top"
done
rm -rf "$tmp/unpacked/usr/share/doc" "$tmp/unpacked/usr/share/man" "$tmp/unpacked/usr/share/locale"
rm -rf "$dir/root"
mv "$tmp/unpacked" "$dir/root"
echo "$wanted" >"$dir/packages"
