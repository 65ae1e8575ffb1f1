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
