#!/bin/bash
# watch_calls.sh WANMODE [valgrind|lines [FAKE_KERNEL]]: `wanmode -w` on the real kernel, in a
# network namespace of its own that holds lo alone, while links come, change and go there.
# Under strace -f: its calls after the start-up must open the socket of the queries, the
# announcements and the signal descriptor, list the links (lo answers EOPNOTSUPP), and then
# handle each announcement with exactly one poll, one recvfrom and the one query of that
# link (lo and the veth links answer EOPNOTSUPP, or ENODEV once gone; a removal of a link
# not watched asks nothing), whatever the number of announcements; SIGTERM ends it with
# status 0 after its closes. With "valgrind": the same run under valgrind instead, which
# must count no heap allocation. With FAKE_KERNEL, preloaded, every query is answered, so
# that every link is a generic HDLC interface and has its lines, after 40 veth pairs more
# than the first places of the watch's table: with "valgrind", still no heap allocation;
# with "lines", under strace, each line is one write on descriptor 1 right after a poll
# that waits for it to take one beside the signals.
#
# Exit status 77 (skipped) when strace, valgrind, ip or a network namespace is missing.
set -uo pipefail
shopt -s extglob

wanmode=$1
mode=${2:-strace}
fake=${3:-}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/support/needs.sh
. "$source_dir/tests/support/needs.sh"
tracer=strace
[[ $mode != valgrind ]] || tracer=valgrind
needs_tools "$tracer" ip
needs_native "$wanmode" "$tracer"
unshare -n true 2>/dev/null || skip "cannot make a network namespace (unshare -n)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# In the namespace: the watch in the background, links made and changed once it waits, then
# SIGTERM. Prints the watch's exit status.
if [[ ${WATCH_CALLS_INSIDE:-} == yes ]]; then
    # The watch gets descriptors 0 to 2 alone, whatever this script was handed.
    for fd in /proc/"$$"/fd/*; do
        fd=${fd##*/}
        ((fd > 2)) && exec {fd}>&-
    done
    preload=()
    if [[ -n $fake ]]; then
        preload=(env "LD_PRELOAD=$fake" FAKE_KERNEL_LOG=/dev/null FAKE_KERNEL_REPLIES=)
        for i in $(seq 40); do echo "link add many$i type veth peer name peer$i"; done |
            ip -batch - || exit 1
    fi
    if [[ $mode == valgrind ]]; then
        "${preload[@]}" valgrind --log-file="$WATCH_SCRATCH/valgrind" "$wanmode" -w -j \
            >"$WATCH_SCRATCH/out" 2>&1 &
    else
        # With "lines", whole strings: a line's write must show its end.
        strings=()
        [[ $mode == lines ]] && strings=(-s 4096)
        strace -f -qq "${strings[@]}" -o "$WATCH_SCRATCH/trace" "${preload[@]}" "$wanmode" \
            -w -j >"$WATCH_SCRATCH/out" 2>&1 &
    fi
    watcher=$!
    # The watch waits once its list is written; under valgrind that takes a while.
    for _ in $(seq 100); do
        grep -qs 'poll(' "$WATCH_SCRATCH/trace" && break
        [[ $mode == valgrind ]] && grep -qs 'poll' /proc/$watcher/task/*/wchan 2>/dev/null &&
            break
        sleep 0.1
    done
    sleep 0.5
    ip link set lo up
    ip link add wcall0 type veth peer name wcall1
    ip link set wcall0 name wcall2
    ip link del wcall2
    sleep 1
    # The signal goes to the watch itself: under strace it is the tracer's child.
    target=$(pgrep -P "$watcher" || echo "$watcher")
    kill -TERM "$target"
    wait "$watcher"
    echo $? >"$WATCH_SCRATCH/status"
    exit 0
fi
WATCH_CALLS_INSIDE=yes WATCH_SCRATCH=$scratch unshare -n "$0" "$@" || exit 1
status=$(cat "$scratch/status")
if [[ $status != 0 ]]; then
    echo "FAIL: the watch ended with status $status, not 0 on SIGTERM"
    cat "$scratch/out"
    exit 1
fi
# With the fake kernel: the lines of every link, 81 of them and lo at the start.
if [[ -n $fake ]] && (($(grep -c '^{"event":"new"' "$scratch/out") < 82)); then
    echo "FAIL: not every link of the namespace was new:"
    head -n 5 "$scratch/out"
    exit 1
fi
if [[ $mode == valgrind ]]; then
    if ! grep -q "total heap usage: 0 allocs" "$scratch/valgrind"; then
        echo "FAIL: the watch used the heap"
        grep -E "heap usage|ERROR SUMMARY" "$scratch/valgrind"
        exit 1
    fi
    echo "watch heap: 0 allocations over its start, its announcements and its end${fake:+," \
        "with $(wc -l <"$scratch/out") lines}"
    exit 0
fi
if [[ $mode == lines ]]; then
    # The watch's own calls on descriptors 1 and 4 (the signals), the fake kernel's log
    # aside: each write of a line comes right after a poll of both.
    calls=$(grep -E '^[0-9]+ +(poll|write)\(' "$scratch/trace" |
        sed -E 's/^[0-9]+ +//' | grep -E '^(poll\(\[\{fd=4, events=POLLIN\}, \{fd=1,|write\(1,)')
    writes=$(grep -c '^write(1,' <<<"$calls")
    unwaited=$(awk '/^write\(1,/ && last !~ /^poll/ { n++ } { last = $0 } END { print n + 0 }' \
        <<<"$calls")
    if ((writes < 82 || unwaited != 0)); then
        echo "FAIL: $writes writes of lines, $unwaited of them without a poll of the output" \
            "before them"
        exit 1
    fi
    # Each write took its whole line: its count is its result, its string ends the line.
    partial=$(grep -E '^[0-9]+ +write\(1,' "$scratch/trace" |
        sed -E 's/.*(.)", ([0-9]+)\) = ([0-9]+)$/\1 \2 \3/' |
        awk '$1 != "n" || $2 != $3 { n++ } END { print n + 0 }')
    if ((partial != 0)); then
        echo "FAIL: $partial writes of lines are not one whole line each"
        exit 1
    fi
    echo "watch lines: $writes writes on standard output, each one line right after a poll" \
        "of the output beside the signals"
    exit 0
fi

# The calls, as calls_test.sh writes them.
calls=$(awk -f "$source_dir/tests/calls/calls.awk" "$scratch/trace")
# From the socket of the queries on: the program's own calls.
own=$(sed -n '/^socket AF_INET /,$p' <<<"$calls")
opening=$(sed '/^poll /,$d' <<<"$own")
expected_opening="socket AF_INET SOCK_DGRAM = 3
rt_sigprocmask SIG_BLOCK = 0
signalfd4 -1 = 4
socket AF_NETLINK SOCK_RAW|SOCK_CLOEXEC = 5
bind 5 = 0
socket AF_NETLINK SOCK_RAW|SOCK_CLOEXEC = 6
sendto 6 = 40
mmap NULL 262144 = ADDR
recvmmsg 6 = 2
ioctl 3 SIOCWANDEV = -1 EOPNOTSUPP
close 6 = 0"
failed=0
if [[ $opening != "$expected_opening" ]]; then
    echo "FAIL: the watch's start differs (< listed, > made):"
    diff <(echo "$expected_opening") <(echo "$opening") | grep '^[<>]'
    failed=1
fi

# Each announcement: poll, recvfrom and the link's one query, or none for a removal; the last
# wait ends on the signal.
events=$(sed -n '/^poll /,$p' <<<"$own")
blocks=0
while IFS= read -r block; do
    if [[ $block == "poll;recvfrom 5;ioctl 3 SIOCWANDEV = -1 "@(EOPNOTSUPP|ENODEV) ||
        $block == "poll;recvfrom 5" ]]
    then
        blocks=$((blocks + 1))
    elif [[ $block != "poll;close 5 = 0;close 4 = 0;close 3 = 0;exit_group 0" ]]; then
        echo "FAIL: an announcement took other calls: $block"
        failed=1
    fi
done < <(sed -E 's/^(poll|recvfrom [0-9]+).*/\1/' <<<"$events" |
    awk '/^poll$/ && NR > 1 { print line; line = "" } { line = line (line == "" ? "" : ";") $0 }
         END { print line }')
if ((blocks < 4)); then
    echo "FAIL: only $blocks announcements were handled; the links' changes make more"
    failed=1
fi
# What the calls' lines leave out, as strace decodes it: the three signals that end a watch,
# the links' group alone, and the dump received into its 8 buffers.
for decoded in 'rt_sigprocmask(SIG_BLOCK, [HUP INT TERM], NULL' 'signalfd4(-1, [HUP INT TERM],' \
    '], 8, MSG_WAITFORONE, NULL)'; do
    if ! grep -qF -- "$decoded" "$scratch/trace"; then
        echo "FAIL: no call in the trace holds $decoded"
        failed=1
    fi
done
if ! grep -qE 'bind\(5, \{sa_family=AF_NETLINK, nl_pid=0, nl_groups=0x0*1\}' "$scratch/trace"; then
    echo "FAIL: the announcements' socket is not bound to the links' group alone"
    failed=1
fi
((failed == 0)) || exit 1
echo "watch calls: its start as listed, then $blocks announcements of one poll, one recvfrom" \
    "and at most one query each, and its end on SIGTERM"
