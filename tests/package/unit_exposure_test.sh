#!/bin/bash
# unit_exposure_test.sh BUILD_DIR: systemd-analyze security rates an instance of the built
# wanmode@.service at most 2.0 (systemd-networkd's own unit is rated 2.8). Prints the
# figure, and on a failure what the unit is still exposed to.
# Exit status 77 (skipped) when systemd-analyze is missing.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(realpath "$1")
# shellcheck source=tests/support/needs.sh
. "$source_dir/tests/support/needs.sh"
needs_tools systemd-analyze

limit=2.0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The analysis takes a unit's file by its name; a template's needs an instance.
unit=$work/wanmode@hdlc0.service
cp "$build_dir/boot/wanmode@.service" "$unit"

status=0
analysis=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1) || status=$?
figure=$(sed -n 's/^.*Overall exposure level for wanmode@hdlc0\.service: \([0-9.]*\) .*$/\1/p' \
    <<<"$analysis")
if ((status != 0)) || [[ -z $figure ]]; then
    echo "FAIL: systemd-analyze security did not rate the unit (status $status):"
    echo "$analysis"
    exit 1
fi
echo "exposure of wanmode@.service: $figure (at most $limit)"
if awk -v figure="$figure" -v limit="$limit" 'BEGIN { exit !(figure > limit) }'; then
    echo "FAIL: the unit is rated above $limit; what it is still exposed to:"
    grep '✗' <<<"$analysis" || true
    exit 1
fi
