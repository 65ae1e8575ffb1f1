#!/bin/bash
# udev_rule_test.sh BUILD_DIR: the udev rule that the package installs, under udevadm test,
# in a network and mount namespace of its own whose /etc is an overlay and in which
# systemctl and flock only note how they were called. Each device has a file in
# /etc/wantools: the loopback device and an Ethernet device on no bus are no cards (the
# rule starts no unit for them), and one named as the kernel names a PVC waits on the
# unit's lock, only when the unit's run directory is there. Cards are booted with the rule in the system test (tests/system/systemd).
# Exit status 77 (skipped) when udevadm is missing or no such namespace can be made (it
# takes root, or user namespaces).
set -uo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
rule=$(realpath "$1")/boot/81-wanmode.rules
# shellcheck source=tests/support/needs.sh
. "$source_dir/tests/support/needs.sh"
needs_tools udevadm unshare ip systemctl flock
needs_file "$rule" "no rule at $rule"

if [[ -z ${RULE_TEST_INSIDE:-} ]]; then
    for namespace in "unshare --mount --net" "unshare --user --map-root-user --mount --net"; do
        if $namespace true 2>/dev/null; then
            RULE_TEST_INSIDE=1 exec $namespace bash "$0" "$@"
        fi
    done
    skip "no network and mount namespace can be made (unshare)"
fi

work=$(mktemp -d)
trap 'umount /etc 2>/dev/null; rm -rf "$work"' EXIT
mount -t sysfs sysfs /sys 2>/dev/null || skip "cannot mount sysfs in this namespace"
mkdir -p "$work/etc-upper" "$work/etc-work"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/etc-upper,workdir=$work/etc-work" \
    /etc 2>/dev/null || skip "cannot mount an overlay on /etc"
# In a user namespace of another user, /etc's directories belong to no one of the namespace.
{ mkdir -p /etc/udev/rules.d /etc/wantools && cp "$rule" /etc/udev/rules.d/; } 2>/dev/null ||
    skip "cannot write to the overlay on /etc in this namespace"
# shellcheck disable=SC2016 # the noter's own words
printf '#!/bin/sh\necho "${0##*/} $*" >>"%s"\nexit 1\n' "$work/calls" >"$work/noter"
chmod +x "$work/noter"
for tool in systemctl flock; do
    mount --bind "$work/noter" "$(command -v "$tool")" || skip "cannot stand in for $tool"
done

# The unit's run directory, which the PVC's wait needs, comes before the second pvc0.
mount -t tmpfs tmpfs /run 2>/dev/null || skip "cannot mount a tmpfs on /run"

# Each device's name, then udev's complaints about the rule and the calls the rule made.
got=$(for link in lo wan0 pvc0 pvc0; do
    if [[ $link != lo && ! -e /sys/class/net/$link ]]; then
        ip tuntap add "$link" mode tap 2>/dev/null || echo "cannot make a tap device"
    elif [[ $link == pvc0 ]]; then
        mkdir /run/wantools
    fi
    echo "IF_WAN_PROTOCOL=fr" >"/etc/wantools/$link.conf"
    echo "$link:"
    udevadm test --action=add "/sys/class/net/$link" 2>&1 |
        grep -E '81-wanmode.rules:[0-9]+ (Invalid|Failed|Unknown)'
    cat "$work/calls" 2>/dev/null
    rm -f "$work/calls"
done)
want=$'lo:\nwan0:\npvc0:\npvc0:\nflock --shared --wait 60 /run/wantools /bin/true'
if [[ $got != "$want" ]]; then
    echo "FAIL: the udev rule takes other devices than cards, or a PVC does not wait only on"
    echo "the unit's run directory:"
    diff <(echo "$want") <(echo "$got")
    exit 1
fi
echo "udev rule: no unit for lo or an Ethernet device on no bus; pvc0 waits on the lock"
echo "when the run directory exists, and makes nothing in its place when it does not"
