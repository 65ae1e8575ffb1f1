# shellcheck shell=sh
# Helpers for the scenario steps' state checks (and for the VM's shell).
# Sourced by every step; POSIX sh for busybox.

# The link type of a network device, by its ARPHRD name.
linktype() {
  case $(cat "/sys/class/net/$1/type") in
    1) echo ether ;;
    15) echo dlci ;;
    512) echo ppp ;;
    513) echo cisco ;;
    518) echo rawhdlc ;;
    770) echo frad ;;
    *) echo "type $(cat "/sys/class/net/$1/type")" ;;
  esac
}

# The network devices that exist, on one line.
netdevs() {
  ls /sys/class/net | sort | tr '\n' ' ' | sed 's/ $//'
  echo
}

# Cables the emulated card's two ports back to back, as the sandbox has them:
# what one sends, the other receives. Fails, changing nothing, where the
# card's module has no cable (no crossover parameter).
cable_ports() {
  [ -e /sys/module/wanemu/parameters/crossover ] &&
    echo 1 >/sys/module/wanemu/parameters/crossover
}

# What the emulated card keeps for one of its ports (see wanemu.c).
card() {
  grep "^$1 " /sys/kernel/debug/wanemu/ports
}

# The last private request that the emulated card received.
last_private() {
  tail -n 1 /sys/kernel/debug/wanemu/private
}

# The number of private requests that the emulated card received.
private_count() {
  wc -l </sys/kernel/debug/wanemu/private
}

# Whether a device is up: "up" or "down", from its IFF_UP flag.
updown() {
  if [ $(($(cat "/sys/class/net/$1/flags") & 1)) -ne 0 ]; then
    echo up
  else
    echo down
  fi
}

# The kest control device's counters.
diagnostics() {
  echo "diagnostics $(cat /sys/class/misc/kestctl/diagnostics)" \
    "last_channel $(cat /sys/class/misc/kestctl/last_channel)"
}

# Waits until a shell command succeeds, for at most a number of seconds.
#   wait_until SECONDS COMMAND
# Prints "timed out waiting for: COMMAND" and fails when it never does.
wait_until() {
  _limit=$(($1 * 10))
  _n=0
  until eval "$2"; do
    _n=$((_n + 1))
    if [ "$_n" -ge "$_limit" ]; then
      echo "timed out waiting for: $2"
      return 1
    fi
    sleep 0.1
  done
}

# A link's state as sysfs shows it, in the words of wanmode's state line:
#   NAME link up|down[ carrier on|off] operstate WORD[ dormant]
# The carrier and dormant bits only while it runs: sysfs refuses them then.
linkstate() {
  _dir=/sys/class/net/$1
  if [ "$(updown "$1")" = down ]; then
    echo "$1 link down operstate $(cat "$_dir/operstate")"
    return
  fi
  _carrier=off _dormant=
  [ "$(cat "$_dir/carrier")" = 1 ] && _carrier=on
  [ "$(cat "$_dir/dormant")" = 1 ] && _dormant=' dormant'
  echo "$1 link up carrier $_carrier operstate $(cat "$_dir/operstate")$_dormant"
}

# Waits for at most a number of seconds until a link is in a state, then
# prints its state, whether it got there or not.
#   wait_link SECONDS NAME 'link ...'
wait_link() {
  wait_until "$1" "[ \"\$(linkstate $2)\" = '$2 $3' ]" >/dev/null
  linkstate "$2"
}

# Sets the DCD line of a port of the emulated card: dcd PORT 0|1.
dcd() {
  echo "$2" >"/sys/kernel/debug/wanemu/port$1/dcd"
}

# A counter of a network device: counter NAME rx_packets (and so on).
counter() {
  cat "/sys/class/net/$1/statistics/$2"
}

# The last line that Frame Relay logged for a DLCI of a port, without its
# time stamp: fr_log PORT DLCI.
fr_log() {
  dmesg | sed -n "s/^\[[ 0-9.]*\] \($1: DLCI $2 \)/\1/p" | tail -n 1
}

# The states that a file of wanmode -w -j lines reports, one line each in
# the words of linkstate ("NAME gone" when it went).
watch_states() {
  jq -r 'if .event == "gone" then "\(.ifname) gone" else
    "\(.ifname) link \(if .up then "up carrier \(if .carrier then "on" else "off" end)"
      else "down" end) operstate \(.operstate)\(if .dormant then " dormant" else "" end)"
    end' "$1"
}

# The same of a file of ip monitor link lines: the flags UP, LOWER_UP (the
# carrier) and DORMANT, and the operstate after "state".
monitor_states() {
  awk '/^(Deleted )?[0-9]+: [^ ]+: </ {
      deleted = $1 == "Deleted"
      name = $(2 + deleted); sub(/:$/, "", name)
      if (deleted) { print name " gone"; next }
      flags = "," substr($(3 + deleted), 2, length($(3 + deleted)) - 2) ","
      state = ""
      for (i = 4; i < NF; i++) if ($i == "state") state = tolower($(i + 1))
      if (flags !~ /,UP,/) { print name " link down operstate " state; next }
      print name " link up carrier " (flags ~ /,LOWER_UP,/ ? "on" : "off") \
        " operstate " state (flags ~ /,DORMANT,/ ? " dormant" : "")
    }' "$1"
}

# The lines of states for each link without its repeats: a line is left
# out when it is the last one of its link.
changes() {
  awk '$0 != last[$1] { print; last[$1] = $0 }' "$@"
}

# Whether wanmode --all -s -j agrees with iproute2's ip -j -d link on every
# link but lo: the same links, each up or down, its operstate, carrier (null
# while down; ip's LOWER_UP) and dormant bit. Prints the links where they
# differ. (/bin/ip: for a bare "ip" BusyBox sh runs its own applet.)
state_vs_ip() {
  wanmode --all -s -j | jq -c '.[] | [.ifname, .up, .operstate, .carrier, .dormant]' >/tmp/state.wanmode
  /bin/ip -j -d link | jq -c '.[] | select(.ifname != "lo") | (.flags | index(["UP"]) != null) as $up |
    [.ifname, $up, (.operstate | ascii_downcase),
     (if $up then .flags | index(["LOWER_UP"]) != null else null end),
     (.flags | index(["DORMANT"]) != null)]' >/tmp/state.ip
  if cmp -s /tmp/state.ip /tmp/state.wanmode; then
    echo "wanmode and ip agree on $(wc -l </tmp/state.ip) links"
  else
    diff /tmp/state.ip /tmp/state.wanmode
  fi
}

# The links that a file of wanmode -w -j lines holds for present: each that
# came last as "new" (or as "change") and did not go after, sorted.
watch_live() {
  jq -r '"\(.event) \(.ifname)"' "$1" |
    awk '$1 == "gone" { delete live[$2]; next } { live[$2] = 1 }
      END { for (name in live) print name }' | sort
}

# The generic HDLC links of the kernel, the emulated card's ports and their
# PVCs, sorted: what a watch that has followed every change holds for
# present.
kernel_links() {
  for _dev in /sys/class/net/hdlc* /sys/class/net/pvc*; do
    [ -e "$_dev" ] && echo "${_dev##*/}"
  done | sort
}

# The announcements that the kernel dropped for the netlink sockets of a
# process (/proc/net/netlink's Drops of the sockets among its descriptors).
netlink_drops() {
  _inodes=$(for _fd in /proc/"$1"/fd/*; do readlink "$_fd"; done |
    sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p' | tr '\n' ' ')
  awk -v inodes=" $_inodes" 'NR > 1 && index(inodes, " " $10 " ") { drops += $9 }
    END { print drops + 0 }' /proc/net/netlink
}
