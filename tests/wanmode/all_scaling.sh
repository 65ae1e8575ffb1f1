#!/usr/bin/env bash
# The cost of wanmode --all against the number of links: in network namespaces holding 1, 10
# and 100 links besides lo, which all answer EOPNOTSUPP, it must make the same system calls
# apart from its SIOCWANDEV queries, and one query or two for each link.
# Usage: all_scaling.sh WANMODE
# Exit status 77 (skipped) when no namespace can be made or strace is missing.
set -uo pipefail
wanmode=$1
# shellcheck source=tests/support/needs.sh
. "$(dirname "$0")/../support/needs.sh"
needs_native "$wanmode" strace

skip() {
  echo "skipped: $*"
  exit 77
}
command -v strace >/dev/null || skip "strace is not installed"
unshare -n true 2>/dev/null || skip "cannot make a network namespace (unshare -n)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Makes COUNT links in a new namespace (dummy devices where the kernel has them, else tun
# devices) and traces one run there; prints the number of SIOCWANDEV queries, then the name
# of every other call, one to a line.
traced_run() {
  local count=$1
  # shellcheck disable=SC2016 # expanded by the shell in the namespace
  unshare -n bash -c '
    count=$1 trace=$2 wanmode=$3
    kind=dummy
    ip link add probe0 type dummy 2>/dev/null && ip link del probe0 || kind=tun
    for i in $(seq 1 "$count"); do
      if [ $kind = dummy ]; then
        ip link add "l$i" type dummy
      else
        ip tuntap add "l$i" mode tun
      fi || exit 1
    done
    [ "$(ip -o link | wc -l)" -eq $((count + 1)) ] || exit 1
    strace -f -qq -o "$trace" -- "$wanmode" --all >/dev/null
  ' traced_run "$count" "$scratch/trace.$count" "$wanmode" ||
    {
      echo "FAIL: no run with $count links"
      return 1
    }
  grep -c 'SIOCWANDEV' "$scratch/trace.$count"
  grep -v 'SIOCWANDEV' "$scratch/trace.$count" | sed -E 's/^[0-9]+ +//; s/\(.*//'
}

failures=0
reference=
for count in 1 10 100; do
  if ! traced_run $count >"$scratch/calls.$count"; then
    cat "$scratch/calls.$count"
    failures=$((failures + 1))
    continue
  fi
  queries=$(head -1 "$scratch/calls.$count")
  links=$((count + 1))
  others=$(($(wc -l <"$scratch/calls.$count") - 1))
  echo "$count links besides lo: $queries SIOCWANDEV queries, $others other calls"
  if [ "$queries" -lt $links ] || [ "$queries" -gt $((2 * links)) ]; then
    echo "FAIL: $queries queries for $links links: one or two for each"
    failures=$((failures + 1))
  fi
  if [ -z "$reference" ]; then
    reference=$count
  elif ! diff <(tail -n +2 "$scratch/calls.$reference") <(tail -n +2 "$scratch/calls.$count"); then
    echo "FAIL: other calls with $count links than with $reference"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ]
