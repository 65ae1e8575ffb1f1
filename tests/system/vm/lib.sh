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
