#!/bin/bash
# Makes the root of the systemd boots, once: a minimal Debian bookworm with
# systemd, udev, dbus, iproute2 and kmod, without manuals, documents and
# locales, packed as an uncompressed cpio archive whose /init is systemd.
# The archive is cached under the system cache, named after what goes into
# it (this script's own text), so that a change here makes a new one.
# Prints the archive's path.
#
# Usage: tests/system/systemd/image.sh [PACKAGES]
#   PACKAGES  more packages, comma-separated, for an image of their own (the
#             "packages" file of a case), cached apart from the others
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
system_dir=$(cd "$here/.." && pwd)
# shellcheck source=SCRIPTDIR/../common.sh
. "$system_dir/common.sh"

extra=${1:-}
packages=systemd,systemd-sysv,udev,dbus,iproute2,kmod${extra:+,$extra}
key=$({ cat "$0" && echo "$extra"; } | sha256sum | cut -c1-16)
images=$system_cache/systemd-image${extra:+/${extra//,/-}}
image=$images/$key.cpio
if [ -f "$image" ]; then
  echo "$image"
  exit 0
fi

"$system_dir/../../tools/ensure-packages.sh" mmdebstrap cpio >&2
mkdir -p "$images"
work=$(mktemp -d "$images/make.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "systemd image: mmdebstrap of bookworm (about a minute)" >&2
trim=()
for path in '/usr/share/man/*' '/usr/share/doc/*' '/usr/share/info/*' \
  '/usr/share/locale/*' '/usr/share/zoneinfo/*' '/usr/share/bash-completion/*'; do
  trim+=(--dpkgopt="path-exclude=$path")
done
# shellcheck disable=SC2016 # $1 is the root, for mmdebstrap's shell
mmdebstrap --quiet --variant=minbase --include="$packages" "${trim[@]}" \
  --customize-hook='rm -rf "$1"/var/cache/apt/* "$1"/var/lib/apt/lists/*' \
  bookworm "$work/root" >&2

# systemd as the first process of the initramfs; the root stays where it is.
ln -s usr/lib/systemd/systemd "$work/root/init"
# No one logs in: no getty on the console, no password prompts.
rm -f "$work/root/etc/systemd/system/getty.target.wants/"*
(cd "$work/root" && find . -print0 | LC_ALL=C sort -z |
  cpio --null --create --format=newc --quiet) >"$work/image.cpio"
mv "$work/image.cpio" "$image"
# Older images are of no more use.
find "$images" -maxdepth 1 -name '*.cpio' ! -path "$image" -delete
echo "$image"
