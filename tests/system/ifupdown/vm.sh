# shellcheck shell=sh
# Helpers of the ifupdown hook's steps in the VM (see scenarios here), sourced after
# /lib/wantest/lib.sh. POSIX sh for BusyBox.

# use busybox|debian: the ifup of the steps that follow, BusyBox's (the applet) or
# Debian's (/usr/local/sbin/ifup): its interfaces file, and /bin/sh and /sbin/ip (the
# ip of every PATH here) as that ifup's system has them, BusyBox's or dash and
# iproute2's. No ifupdown state is left from before.
use() {
  case $1 in
    busybox) ln -sfn /bin/busybox /bin/sh && ln -sfn /bin/busybox /sbin/ip ;;
    debian) ln -sfn /usr/local/bin/dash /bin/sh && ln -sfn /bin/ip /sbin/ip ;;
  esac
  cp "/lib/wantest/ifupdown/interfaces.$1" /etc/network/interfaces
  mkdir -p /run/network
  rm -f /run/ifstate /run/network/ifstate*
}

# wan_reset: the ports as the steps begin with them: no PVCs (another protocol takes
# them away), hdlc0 V.24 with the line's clock and hdlc0 and hdlc1 Cisco HDLC, both
# down, so that what ifup sets shows.
wan_reset() {
  ip link set dev hdlc0 down && ip link set dev hdlc1 down &&
    wanmode hdlc0 v24 clock ext && wanmode hdlc0 cisco && wanmode hdlc1 cisco
}

# wan_state: every interface but lo, as wanmode reports it, then whether it is up and
# its IPv4 addresses.
wan_state() {
  for dev in /sys/class/net/*; do
    dev=${dev##*/}
    [ "$dev" = lo ] && continue
    wanmode -- "$dev"
    echo "  $(updown "$dev")$(ip -4 addr show dev "$dev" | sed -n 's/^ *inet \([^ ]*\).*/ \1/p')"
  done
}

# configured: the interfaces that ifupdown has recorded as configured, BusyBox's or
# Debian's.
configured() {
  cat /run/ifstate /run/network/ifstate 2>/dev/null | sed 's/=.*//' | sort | tr '\n' ' '
  echo
}

# centiseconds: the time since boot, in hundredths of a second.
centiseconds() {
  read -r _up _ </proc/uptime
  echo "${_up%.*}${_up#*.}"
}

# last_pid: the number of the process started last.
last_pid() {
  read -r _ _ _ _ _pid </proc/loadavg
  echo "$_pid"
}

# wan_scale busybox|debian N: ifup -a of a card and N PVC stanzas on it (fr16, fr17,
# ...), as at boot, with that ifup. Prints how long it took and how many processes it
# started per PVC stanza; the figure is also kept in /run/scale.IMPL.N. ifdown -a takes
# them down again. (BusyBox's ifup takes one interface only, when given names.)
wan_scale() {
  _n=$2 _names='' _i=0 _ifup=ifup _ifdown=ifdown
  if [ "$1" = debian ]; then
    _ifup=/usr/local/sbin/ifup _ifdown=/usr/local/sbin/ifdown
  fi
  while [ "$_i" -lt "$_n" ]; do
    _names="$_names fr$((16 + _i))"
    _i=$((_i + 1))
  done
  {
    printf 'auto hdlc0%s\n' "$_names"
    printf 'iface hdlc0 inet manual\n    wan-protocol fr lmi ansi\n'
    printf '    up ip link set dev hdlc0 up\n\n'
    _i=0
    while [ "$_i" -lt "$_n" ]; do
      printf 'iface fr%s inet static\n    wan-master hdlc0\n    wan-pvc %s\n' \
        $((16 + _i)) $((16 + _i))
      printf '    address 10.%s.%s.1\n    netmask 255.255.255.252\n\n' \
        $((_i / 64)) $((_i % 64 * 4))
      _i=$((_i + 1))
    done
  } >/etc/network/interfaces
  _t0=$(centiseconds) _p0=$(last_pid)
  "$_ifup" -a || return 1
  _t1=$(centiseconds) _p1=$(last_pid)
  _per=$(((_p1 - _p0) / _n))
  echo "$_per" >"/run/scale.$1.$_n"
  _t=$((_t1 - _t0))
  printf '%s, %s PVC stanzas: %d.%02d s, %d processes per stanza\n' "$1" "$_n" \
    $((_t / 100)) $((_t % 100)) "$_per"
  "$_ifdown" -a
}

# ifup_of busybox|debian: the ifup and ifdown of that implementation, in $_ifup and
# $_ifdown.
ifup_of() {
  _ifup=ifup _ifdown=ifdown
  if [ "$1" = debian ]; then
    _ifup=/usr/local/sbin/ifup _ifdown=/usr/local/sbin/ifdown
  fi
}

# name_try busybox|debian NAME: with that ifup, a PVC stanza named NAME (wan-pvc 20) on
# hdlc0, which is down: ifup NAME, then what is there (the interfaces, the card, the
# PVCs' reports), ifdown NAME and the interfaces again. Bytes that cannot be shown (a
# tab too) are '?'.
name_try() {
  ifup_of "$1"
  use "$1"
  wan_reset
  printf 'iface %s inet manual\n    wan-master hdlc0\n    wan-pvc 20\n' "$2" \
    >>/etc/network/interfaces
  {
    "$_ifup" "$2"
    echo "ifup: $?"
    echo "up: $(netdevs); hdlc0 $(updown hdlc0)"
    wanmode hdlc0 | tail -n 1
    for _dev in /sys/class/net/*; do
      case $(wanmode -- "${_dev##*/}" 2>/dev/null) in
      *PVC*) echo "PVC: ${_dev##*/}" ;;
      esac
    done
    "$_ifdown" "$2"
    echo "ifdown: $?"
    echo "down: $(netdevs)"
  } 2>&1 | awk '{ gsub(/[^ -~]/, "?"); print }'
}

# at_once COMMAND1 COMMAND2: the two command lines (words split on blanks) at once,
# their output in /tmp/once1.out and /tmp/once2.out, their statuses in $_s1 and $_s2.
at_once() {
  # shellcheck disable=SC2086 # each is a command line
  $1 >/tmp/once1.out 2>&1 &
  _a=$!
  # shellcheck disable=SC2086
  $2 >/tmp/once2.out 2>&1 &
  _b=$!
  _s1=0 _s2=0
  wait "$_a" || _s1=$?
  wait "$_b" || _s2=$?
}

# two_pvcs busybox|debian ROUNDS [noflock]: with that ifup, ROUNDS times from a card that
# is down (wan_reset), ifup fr16 and ifup fr17 at once, PVC stanzas on hdlc0; after each,
# both succeeded, the card is up in Frame Relay with both PVCs, and ifupdown records all
# three as configured. Prints the rounds that differ, then how many. With noflock, the
# hook finds no flock, as under Debian's BusyBox alone.
two_pvcs() {
  ifup_of "$1"
  use "$1"
  [ "${3-}" = noflock ] && mv /usr/local/bin/flock /usr/local/bin/flock.off
  printf 'iface fr17 inet manual\n    wan-master hdlc0\n    wan-pvc 17\n' \
    >>/etc/network/interfaces
  _round=0 _bad=0
  while [ "$_round" -lt "$2" ]; do
    "$_ifdown" -a >/dev/null 2>&1
    rm -f /run/ifstate /run/network/ifstate*
    wan_reset
    at_once "$_ifup fr16" "$_ifup fr17"
    _got="$_s1 $_s2 $(updown hdlc0) $(wanmode hdlc0 | tail -n 1 | cut -c2-12)"
    _got="$_got $(netdevs) / $(configured)"
    _want="0 0 up protocol fr fr16 fr17 hdlc0 hdlc1 lo / fr16 fr17 hdlc0 "
    if [ "$_got" != "$_want" ]; then
      _bad=$((_bad + 1))
      echo "round $_round: $_got"
      cat /tmp/once1.out /tmp/once2.out
    fi
    _round=$((_round + 1))
  done
  "$_ifdown" -a >/dev/null 2>&1
  [ "${3-}" = noflock ] && mv /usr/local/bin/flock.off /usr/local/bin/flock
  echo "$_bad rounds differ"
}

# two_reloads ROUNDS: the unit's program as wanmode@hdlc0 runs it, its files in /tmp/unit: a start,
# then ROUNDS times two reloads at once, each round with fr18.conf there or gone in turn
# (fr16 and fr17 stay). After each, both succeeded, the record holds the PVCs of the
# files, and they are there. Prints the rounds that differ, how many, then what a stop
# leaves.
two_reloads() {
  _unit=/usr/libexec/wantools/unit _conf=/tmp/unit
  rm -rf "$_conf" /run/wantools
  mkdir -p "$_conf" /run/wantools
  echo 'IF_WAN_PROTOCOL=fr lmi ansi' >"$_conf/hdlc0.conf"
  for _dlci in 16 17; do
    printf 'IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=%s\n' "$_dlci" >"$_conf/fr$_dlci.conf"
  done
  wan_reset
  "$_unit" start "$_conf" hdlc0 || echo "start: $?"
  ip link set dev hdlc0 up
  _round=0 _bad=0
  while [ "$_round" -lt "$1" ]; do
    _want="fr16 16 fr17 17 / fr16 fr17 hdlc0 hdlc1 lo"
    if [ $((_round % 2)) -eq 0 ]; then
      printf 'IF_WAN_MASTER=hdlc0\nIF_WAN_PVC=18\n' >"$_conf/fr18.conf"
      _want="fr16 16 fr17 17 fr18 18 / fr16 fr17 fr18 hdlc0 hdlc1 lo"
    else
      rm -f "$_conf/fr18.conf"
    fi
    at_once "$_unit reload $_conf hdlc0" "$_unit reload $_conf hdlc0"
    _got="$(sort /run/wantools/hdlc0 | tr '\n' ' ')/ $(netdevs)"
    if [ "$_s1 $_s2 $_got" != "0 0 $_want" ]; then
      _bad=$((_bad + 1))
      echo "round $_round: $_s1 $_s2 $_got"
      cat /tmp/once1.out /tmp/once2.out
    fi
    _round=$((_round + 1))
  done
  echo "$_bad rounds differ"
  "$_unit" stop "$_conf" hdlc0 || echo "stop: $?"
  echo "after the stop: $(netdevs); $(cat /run/wantools/hdlc0 2>/dev/null)"
}
