#!/usr/bin/env bash
# Runs every program under valgrind on a table of command lines, with the fake kernel and
# with the real one, and fails unless every run made no heap allocation and no memory error.
# Usage: no_heap.sh BIN_DIR FAKE_KERNEL_LIBRARY
# Exit status 77 (skipped) when valgrind is missing.
set -uo pipefail
bin=$1
fake=$2
command -v valgrind >/dev/null || { echo "SKIP: valgrind is not installed"; exit 77; }
# shellcheck source=tests/support/needs.sh
. "$(dirname "$0")/../support/needs.sh"
needs_native "$bin/wanmode" valgrind

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# read-conf, which runs once a boot, may use the heap: its memory errors are the sanitizer
# build's and the fuzzer's to find.

# Each row: "fake" or "real", then any settings of the fake kernel (NAME=VALUE) or
# STDOUT=FILE for where standard output goes (default /dev/null), then the program and
# its arguments.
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
  "fake FAKE_KERNEL_REPLIES=errno=19 wanmode hdlc0 create 16 name fr16"
  "fake FAKE_KERNEL_REPLIES=errno=19;errno=17 wanmode hdlc0 create ether 16 name fr16"
  "fake FAKE_KERNEL_REPLIES=reply=8203:1000000068646c633000000000000000000000 wanmode hdlc0 delete ether 16 name fr16"
  "fake FAKE_KERNEL_REPLIES=reply=8202:1000000068646c633000000000000000000000;reply=1;errno=1 wanmode hdlc0 delete 16 name fr16"
  "real wanmode lo create 16 name fr16"
  "real wanmode lo create 16 name a/b"
  "fake wanmode hdlc0 private"
  "fake FAKE_KERNEL_REPLIES=errno=16 wanmode hdlc0 cisco"
  "fake FAKE_KERNEL_REPLIES=errno=2 wanmode hdlc0 delete ether 16"
  "fake FAKE_KERNEL_REPLIES=errno=22 wanmode hdlc0 create 16"
  "fake STDOUT=/dev/full wanmode hdlc0"
  "real STDOUT=/dev/full wanmode lo"
  "real wanmode -j lo"
  "real wanmode -j -p lo"
  "fake FAKE_KERNEL_REPLIES=reply=4100:00401f00020000000100000006000000;reply=8195:0a0000000f00000006000000030000000400000002000100 wanmode -j hdlc0"
  "fake FAKE_KERNEL_REPLIES=reply=4100:00401f00020000000100000006000000;reply=8195:0a0000000f00000006000000030000000400000002000100 wanmode -j -p hdlc0"
  "fake FAKE_KERNEL_REPLIES=errno=22;errno=1 wanmode -j hdlc0"
  "real wanmode -c lo v35"
  "real wanmode -c lo private"
  "real wanmode -c lo"
  "fake FAKE_KERNEL_REPLIES=reply=4096:00fa00000200000000000000;reply=8194:0a00000019000000 wanmode -c hdlc0 fr lmi ansi"
  "fake FAKE_KERNEL_REPLIES=reply=4096:00fa00000200000000000000;reply=8194:0a00000019000000 wanmode -c -j -p hdlc0 cisco"
  "fake FAKE_KERNEL_REPLIES=reply=4096:00fa00000200000000000000;reply=8195:0a0000000f00000006000000030000000400000002000000 wanmode -c hdlc0 create 16"
  "fake FAKE_KERNEL_REPLIES=reply=4096:00fa00000200000000000000;reply=8195:0a0000000f00000006000000030000000400000002000000;errno=19 wanmode -c -j hdlc0 create ether 16 name fr16"
  "fake FAKE_KERNEL_REPLIES=reply=4101:00401f00020000000100000006000000;reply=8194:0a00000019000000 wanmode -s lo"
  "fake FAKE_KERNEL_REPLIES=reply=4101:00401f00020000000100000006000000;reply=8194:0a00000019000000 wanmode -s -j -p lo"
  "fake FAKE_KERNEL_REPLIES=errno=22;errno=22 wanmode -s nosuch0"
  "fake FAKE_KERNEL_REPLIES=errno=22;errno=22 wanmode -s -j nosuch0"
  "real wanmode -s lo"
  "real wanmode --all -s"
  "real wanmode --all -s -j"
  "fake wanmode --all -s -j -p"
  "real wanmode --all"
  "real wanmode --all -j"
  "fake wanmode --all"
  "fake wanmode --all -j"
  "fake wanmode --all -j -p"
  "real wanmode --help"
  "real wanmode --version"
  "fake wanmode -h"
  "fake wanmode -V"
  "real chanprobe"
  "real chanprobe abc"
  "real chanprobe 4294967301"
  "real chanprobe 5"
  "fake FAKE_KERNEL_OPEN=2 chanprobe 5"
  "fake FAKE_KERNEL_REPLIES=errno=5 chanprobe 5"
  "fake chanprobe 5"
  "real chanprobe --help"
  "real chanprobe -V"
  "real STDOUT=/dev/full chanprobe --help"
  "real loopcount --help"
  "real loopcount -V"
  "real STDOUT=/dev/full loopcount --version"
  "real loopcount"
  "real STDOUT=/dev/full loopcount"
)
failures=0
for row in "${runs[@]}"; do
  read -r -a words <<<"$row"
  kind=${words[0]}
  env=()
  out=/dev/null
  [ "$kind" = fake ] && env=(LD_PRELOAD="$fake" FAKE_KERNEL_LOG=/dev/null)
  i=1
  while [[ ${words[$i]} == *=* ]]; do
    case ${words[$i]} in
    STDOUT=*) out=${words[$i]#STDOUT=} ;;
    *) env+=("${words[$i]}") ;;
    esac
    i=$((i + 1))
  done
  program=$bin/${words[$i]}
  if [ ! -x "$program" ]; then
    echo "FAIL: $row: $program is not built"
    failures=$((failures + 1))
    continue
  fi
  # Standard error is opened read-write, as a terminal is: stdio takes other paths then.
  env "${env[@]}" valgrind --error-exitcode=99 --log-file="$scratch/valgrind" \
    "$program" "${words[@]:$((i + 1))}" >"$out" 2<>"$scratch/stderr"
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
