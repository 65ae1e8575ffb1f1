#!/bin/bash
# calls_test.sh BIN_DIR STARTUP_ONLY FAKE_KERNEL CASES [--namespace]: each case of CASES runs
# its program from BIN_DIR once under strace -f; every system call it makes must be the
# start-up of a program that does nothing (STARTUP_ONLY, built as the programs are: the
# dynamic loader and the C library) and then exactly the calls the case lists, in their
# order. That catches a call the C library makes behind the program's back (a stream without
# a buffer of its own, perror's duplicate of standard error, a heap allocation) as well as a
# request too many or out of place.
#
# A case's lines: "case NAME", optionally "fake REPLIES", "run PROGRAM ARGS...", then one
# "call" line for each call after the start-up, as this script writes a call: its name, its
# first argument and a second one that is a constant or a number, and its result (an address
# as ADDR, a failure with its errno name; a listed result of * takes any result, for a
# length that the kernel decides, and OUT or ERR the whole length of what the run wrote on
# standard output or error, for a text that the program's tables make). Cases whose NAME begins with "all" run only with
# --namespace, in a network namespace of their own that holds lo alone; with --namespace the
# others do not run. With "fake", the run and the start-up it is compared with have the fake
# kernel FAKE_KERNEL preloaded, its log in /dev/null, answering the interface requests with
# REPLIES (tests/fake_kernel/kernel_script.h): each line it logs is an openat, a write and a
# close of its own among the calls; netlink goes to the real kernel.
#
# Exit status 77 (skipped) when strace is missing or no network namespace can be made.
set -uo pipefail

bin=$1
startup_only=$2
fake_kernel=$3
cases=$4
namespace=${5:-}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/support/needs.sh
. "$source_dir/tests/support/needs.sh"
needs_tools strace
needs_native "$startup_only" strace
in_namespace=()
if [[ -n $namespace ]]; then
    unshare -n true 2>/dev/null || skip "cannot make a network namespace (unshare -n)"
    in_namespace=(unshare -n)
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The calls of one run of COMMAND..., one to a line, as the cases write them; while `fake`
# is set, under the fake kernel with its replies. What the run writes is kept in
# $scratch/out and $scratch/err.
# The run gets descriptors 0 to 2 alone, whatever this script was handed.
calls_of() {
    local preload=()
    if [[ -n ${fake+set} ]]; then
        preload=(-E "LD_PRELOAD=$fake_kernel" -E FAKE_KERNEL_LOG=/dev/null
            -E "FAKE_KERNEL_REPLIES=$fake")
    fi
    (
        for fd in /proc/"$BASHPID"/fd/*; do
            fd=${fd##*/}
            ((fd > 2)) && exec {fd}>&-
        done
        exec env -i PATH=/usr/bin:/bin "${in_namespace[@]}" strace -f -qq -o "$scratch/trace" \
            "${preload[@]}" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
    )
    awk -f "$source_dir/tests/calls/calls.awk" "$scratch/trace"
}

# Whether the calls made ($2) are those listed ($1), line by line.
same_calls() {
    local -a listed made
    mapfile -t listed <<<"$1"
    mapfile -t made <<<"$2"
    ((${#listed[@]} == ${#made[@]})) || return 1
    local i
    for i in "${!listed[@]}"; do
        [[ ${listed[i]} == "${made[i]}" ]] && continue
        [[ ${listed[i]} == *" = *" && ${made[i]% = *} == "${listed[i]% = \*}" ]] || return 1
    done
}

# The start-up is compared by the names of its calls: its arguments are the program's path
# and addresses.
names() { cut -d' ' -f1 <<<"$1"; }
unset fake
startup=$(calls_of "$startup_only" | sed '$d')
[[ -n $startup ]] || { echo "FAIL: no calls traced for $startup_only"; exit 1; }
fake_startup=$(fake="" calls_of "$startup_only" | sed '$d')

failed=0
ran=0
check() {
    local name=$1 run=$2 expected=$3 command actual
    [[ -n $name ]] || return 0
    local wants_namespace=""
    [[ $name == all* ]] && wants_namespace=yes
    [[ $wants_namespace == "${namespace:+yes}" ]] || return 0
    local startup=$startup startup_count
    [[ -n ${fake+set} ]] && startup=$fake_startup
    startup_count=$(wc -l <<<"$startup")
    read -ra command <<<"$run"
    command[0]=$bin/${command[0]}
    actual=$(calls_of "${command[@]}")
    ran=$((ran + 1))
    expected=${expected//" = OUT"/" = $(wc -c <"$scratch/out")"}
    expected=${expected//" = ERR"/" = $(wc -c <"$scratch/err")"}
    local start own
    start=$(head -n "$startup_count" <<<"$actual")
    own=$(tail -n +"$((startup_count + 1))" <<<"$actual")
    if [[ $(names "$start") != "$(names "$startup")" ]]; then
        echo "FAIL: $name ($run): the start-up differs from $startup_only's (< it, > the run):"
        diff <(names "$startup") <(names "$start") | grep '^[<>]'
        failed=1
    elif ! same_calls "$expected" "$own"; then
        echo "FAIL: $name ($run): the calls after the start-up differ (< listed, > made):"
        diff <(echo "$expected") <(echo "$own") | grep '^[<>]'
        failed=1
    fi
}

name="" run="" expected=""
while IFS= read -r line; do
    case $line in
    "case "*)
        check "$name" "$run" "$expected"
        name=${line#case } run="" expected=""
        unset fake
        ;;
    "fake "*) fake=${line#fake } ;;
    "run "*) run=${line#run } ;;
    "call "*) expected+="${expected:+$'\n'}${line#call }" ;;
    esac
done <"$cases"
check "$name" "$run" "$expected"

((failed == 0)) || exit 1
echo "calls: $ran runs made the start-up's calls and then their own, as listed"
