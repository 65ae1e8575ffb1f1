#!/bin/bash
# What the built unit and udev rule say, line by line: its program's arguments,
# what the unit is bound to and ordered against, what its sandbox must leave it
# (the capability, the host's network and users), and how the rule starts it.
# A change to any of these has to change this table too.
#
# Usage: boot_files_test.sh BUILD_DIR UNIT_PROGRAM CONF_DIR RUN_DIR
set -euo pipefail

build=$1 program=$2 conf=$3 run=$4
unit=$build/boot/wanmode@.service
rule=$build/boot/81-wanmode.rules
failed=0

# check FILE has|lacks TEXT: FILE has a line that is TEXT (has), or no line
# that begins with TEXT (lacks), leading blanks aside. Comments are not read.
check() {
  local file=$1 kind=$2 text=$3 lines
  lines=$(grep -v '^#' "$file" | sed 's/^[[:space:]]*//')
  case $kind in
    has) grep -qxF -- "$text" <<<"$lines" && return 0 ;;
    lacks) grep -qF -- "$text" <<<"$(cut -c1-${#text} <<<"$lines")" || return 0 ;;
  esac
  echo "FAIL: ${file##*/} $kind: $text"
  failed=1
}

while read -r file kind text; do
  [ -n "$file" ] || continue
  check "$file" "$kind" "$text"
done <<EOF_TABLE
$unit has ExecStart=$program start $conf %I
$unit has ExecStop=$program stop $conf %I
$unit has ExecReload=$program reload $conf %I
$unit has RuntimeDirectory=${run#/run/}
$unit has RuntimeDirectoryPreserve=yes
$unit has ProtectSystem=strict
$unit has ConditionPathExists=$conf/%I.conf
$unit has ConditionPathExists=/sys/class/net/%I
$unit has DefaultDependencies=no
$unit has After=local-fs.target
$unit has Before=network-pre.target shutdown.target
$unit has Conflicts=shutdown.target
$unit lacks BindsTo=
$unit lacks Requires=
$unit lacks After=sys-
$unit lacks EnvironmentFile=
$unit lacks Environment=
$unit has AmbientCapabilities=CAP_NET_ADMIN
$unit lacks PrivateNetwork=
$unit lacks PrivateUsers=
$rule has ACTION!="add|move", GOTO="wanmode_end"
$rule has ATTR{type}=="518|513|770|512|271", GOTO="wanmode_card"
$rule has TEST!="$conf/\$name.conf", GOTO="wanmode_end"
$rule has TEST!="/sys/class/net/\$name", GOTO="wanmode_end"
$rule has PROGRAM="/usr/bin/systemd-escape --template=wanmode@.service \$name", ENV{WANMODE_UNIT}="%c"
$rule has PROGRAM="/bin/systemctl is-failed --quiet \$env{WANMODE_UNIT}", GOTO="wanmode_end"
$rule has PROGRAM="/bin/systemctl start \$env{WANMODE_UNIT}"
$rule has PROGRAM="/usr/bin/flock --shared --wait 60 $run /bin/true", GOTO="wanmode_end"
$rule lacks ENV{SYSTEMD_WANTS}
EOF_TABLE
[ "$failed" -eq 0 ] && echo "the unit and the rule say what they should"
exit "$failed"
