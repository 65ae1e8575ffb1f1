#!/usr/bin/env bash
# Runs wanmode under valgrind on a table of command lines, with the fake kernel and
# with the real one, and fails unless every run made no heap allocation and no memory error.
# Usage: no_heap.sh BIN_DIR FAKE_KERNEL_LIBRARY
set -uo pipefail
bin=$1
fake=$2
command -v valgrind >/dev/null || { echo "valgrind is not installed"; exit 1; }

# Each row: "fake" or "real", then the program and its arguments.
runs=(
  "real wanmode"
  "real wanmode lo"
  "real wanmode nosuch0"
  "real wanmode abcdefghijklmnopqrst"
  "real wanmode lo v35"
  "real wanmode lo clock bogus"
  "real wanmode lo fr lmi ansi t391 99999999999999999999999999999999999999999"
  "real wanmode lo bogus"
  "fake wanmode hdlc0"
  "fake wanmode hdlc0 e1 clock int rate 2048000 lb"
  "fake wanmode hdlc0 hdlc-eth nrzi crc32-itu"
  "fake wanmode hdlc0 cisco interval 5"
  "fake wanmode hdlc0 fr lmi ccitt dce n393 7"
  "fake wanmode hdlc0 ppp"
  "fake wanmode hdlc0 create ether 1023"
  "fake wanmode hdlc0 private"
)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
for row in "${runs[@]}"; do
  read -r -a words <<<"$row"
  kind=${words[0]}
  program=$bin/${words[1]}
  [ -x "$program" ] || continue
  env=()
  if [ "$kind" = fake ]; then
    env=(LD_PRELOAD="$fake" FAKE_KERNEL_LOG=/dev/null)
  fi
  # Standard error is opened read-write, as a terminal is: stdio takes other paths then.
  env "${env[@]}" valgrind --error-exitcode=99 --log-file="$scratch/valgrind" \
    "$program" "${words[@]:2}" >/dev/null 2<>"$scratch/stderr"
  status=$?
  report=$(cat "$scratch/valgrind")
  if [ $status -eq 99 ] || ! grep -q "total heap usage: 0 allocs" <<<"$report"; then
    echo "FAIL: $row"
    grep -E "heap usage|ERROR SUMMARY|Invalid" <<<"$report"
    failures=$((failures + 1))
  fi
done
echo "heap check: ${#runs[@]} runs, $failures failed"
[ $failures -eq 0 ]
