#!/bin/bash
# udev_rule_test.sh BUILD_DIR: the udev rule that the package installs pulls in
# wanmode@NAME.service for an interface NAME that has /etc/wantools/NAME.conf, and for no
# other. udev reads the rule for the loopback device with and without lo.conf, in a mount
# namespace whose /etc is an overlay. Exit status 77 (skipped) when udevadm is missing or
# no such namespace can be made (it takes root, or user namespaces).
set -uo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
rule=$(realpath "$1")/boot/81-wanmode.rules
# shellcheck source=tests/support/needs.sh
. "$source_dir/tests/support/needs.sh"
needs_tools udevadm unshare
needs_file "$rule" "no rule at $rule"

if [[ -z ${RULE_TEST_INSIDE:-} ]]; then
    for namespace in "unshare --mount" "unshare --user --map-root-user --mount"; do
        if $namespace true 2>/dev/null; then
            RULE_TEST_INSIDE=1 exec $namespace bash "$0" "$@"
        fi
    done
    skip "no mount namespace can be made (unshare)"
fi

work=$(mktemp -d)
trap 'umount /etc 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/etc-upper" "$work/etc-work"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$work/etc-upper,workdir=$work/etc-work" \
    /etc 2>/dev/null || skip "cannot mount an overlay on /etc"
# In a user namespace of another user, /etc's directories belong to no one of the namespace.
{ mkdir -p /etc/udev/rules.d /etc/wantools && cp "$rule" /etc/udev/rules.d/; } 2>/dev/null ||
    skip "cannot write to the overlay on /etc in this namespace"
wants() {
    udevadm test --action=add /sys/class/net/lo 2>&1 | grep '^SYSTEMD_WANTS='
}
echo "IF_WAN_PROTOCOL=fr" >/etc/wantools/lo.conf
with=$(wants)
rm /etc/wantools/lo.conf
without=$(wants)
if [[ $with != SYSTEMD_WANTS=wanmode@lo.service || -n $without ]]; then
    echo "FAIL: the udev rule does not pull in wanmode@NAME.service for NAME.conf alone:"
    echo "with lo.conf: ${with:-nothing}; without: ${without:-nothing}"
    exit 1
fi
echo "udev rule: wanmode@lo.service with lo.conf alone"
