#!/usr/bin/env bash
# Measures whole-process runs of the programs on this machine against baselines of ours
# (bench/baseline.c) in twelve scenarios:
#
#   report     wanmode lo                 the real kernel's answer for lo
#   parse      wanmode hdlc0 clock bogus  a parse error
#   settings   wanmode hdlc0 v35          a settings command, on the fake kernel
#   probe      chanprobe 3                no control device on this machine
#   probe-fk   chanprobe 3                a successful request, on the fake kernel
#   json       wanmode -j lo              the real kernel's answer for lo, as JSON: no object,
#                                         the failure line on standard error
#   json-fk    wanmode -j hdlc0           a whole JSON object, from the fake kernel's answers
#   state      wanmode -s -j lo           the same answers for lo, with its state from the
#                                         kernel's answer to one netlink request
#   all        wanmode --all              every link of the namespace; none answers
#   all-json   wanmode --all -j           the same as JSON: "[]"
#   check      wanmode --check hdlc0 fr lmi ansi
#                                         on the fake kernel, which answers Cisco HDLC:
#                                         the two lines of what would change, status 2
#   all-state  wanmode --all -s           as all: the dump carries each link's state
#
# What --all does depends on the links of the network namespace, so the bench runs in a
# namespace of its own (unshare -n), on a fixed set of links made there: lo, a veth pair and
# two tun devices, none of which answers the generic HDLC request. The script starts itself
# again inside that namespace once the programs are built; the runner, the runs that compare
# outputs and the strace runs all happen there, the other scenarios too (they reach no link
# but lo). Where no namespace can be made (not root, or no unshare), all and all-json are
# left out with a message and the other scenarios run as they are.
#
# Each has two baselines: "bare" makes the same system calls and nothing else, "libc" makes
# them through the same C library calls as the program. It prints the sizes of the built
# programs, checks that each program and its baselines give the same output and status,
# runs them many times alternately (bench/runner.c) and prints the medians of wall time and
# of peak resident memory with the program's ratio to each baseline, and compares the system
# calls of one run of each program with its bare baseline's under strace -c -f.
#
# Then the start-up of the static build (-DWANTOOLS_STATIC=ON, built in BUILD_DIR/bench-static
# with the same build type) against the dynamic one's, on runs that do little else (--version
# of each program, and wanmode lo): the instructions that each executes (callgrind, exact from
# run to run), then the medians of wall time and peak memory of alternating runs. No goal is
# set on those figures.
#
#   bench/run-cost.sh [BUILD_DIR]   BUILD_DIR default: build in the tree; configured and
#                                   built when needed
#   BENCH_RUNS=N                    counted runs of each program and baseline (default 2000)
#   BENCH_WARMUP=N                  uncounted rounds first (default 100)
#
# Exit status: 0 when each program's ratios to its bare baseline are at most 1.05, its time
# ratio to the libc baseline at most 1.01 (1.02 in json, json-fk, state, check, all, all-json
# and all-state) and it makes no system call that the bare baseline does not; 3 when that is
# missed; 1 when the bench cannot run.
set -euo pipefail
script=$(realpath "$0")
arguments=("$@")
build=$(realpath -m "${1:-$(dirname "$0")/../build}")
cd "$(dirname "$0")/.."
runs=${BENCH_RUNS:-2000}
warmup=${BENCH_WARMUP:-100}
limit=1.05
libc_limit=1.01
libc_limit_new=1.02

die() {
    echo "run-cost: $*" >&2
    exit 1
}

# WANBENCH_NETNS is "own" in the copy of the script that runs in the bench's namespace,
# after the first copy has installed and built what it needs.
if [ "${WANBENCH_NETNS:-}" != own ]; then
    tools/ensure-packages.sh build-essential cmake g++ libgtest-dev libgmock-dev strace binutils \
        iproute2 util-linux valgrind || die "could not install the packages the bench needs"

    # The programs and the fake kernel, from the tree as it is.
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S . -B "$build" -DWANTOOLS_WERROR=ON >/dev/null ||
            die "cmake could not configure $build"
    fi
    cmake --build "$build" -j"$(nproc)" --target wanmode chanprobe loopcount fake_kernel \
        >/dev/null || die "the programs do not build"
    # The same programs linked statically, built as the dynamic ones are.
    if [ ! -f "$build/bench-static/CMakeCache.txt" ]; then
        cmake -S . -B "$build/bench-static" -DWANTOOLS_STATIC=ON -DWANTOOLS_TESTS=OFF \
            -DWANTOOLS_WERROR=ON -DCMAKE_BUILD_TYPE="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' \
            "$build/CMakeCache.txt")" >/dev/null || die "cmake could not configure the static build"
    fi
    cmake --build "$build/bench-static" -j"$(nproc)" --target wanmode chanprobe loopcount \
        >/dev/null || die "the static programs do not build"
fi
bin=$build/bin
static_bin=$build/bench-static/bin
fake_kernel=$build/lib/fake_kernel.so
for file in "$bin/wanmode" "$bin/chanprobe" "$fake_kernel"; do
    [ -e "$file" ] || die "missing $file"
done

# The network namespace: the bench's own with its links, or none.
if [ -z "${WANBENCH_NETNS:-}" ]; then
    if command -v unshare >/dev/null && command -v ip >/dev/null && unshare -n true 2>/dev/null
    then
        export WANBENCH_NETNS=own
        exec unshare -n "$script" "${arguments[@]}"
    fi
    WANBENCH_NETNS=none
fi
namespace_links=
if [ "$WANBENCH_NETNS" = own ]; then
    # A kind of link that this kernel cannot make is left out; the list below says so.
    ip link add veth0 type veth peer name veth1 ||
        echo "run-cost: no veth pair in the bench's namespace" >&2
    for tun in tun0 tun1; do
        ip tuntap add dev $tun mode tun || echo "run-cost: no $tun in the bench's namespace" >&2
    done
    ip link set lo up
    namespace_links=$(ip -o link show | sed 's/^[0-9]*: \([^:@]*\).*/\1/' | paste -sd ' ')
fi

# The baselines are built as the programs are (cmake/flags.cmake): PIE, full RELRO, immediate
# binding, the same hardening, dynamically linked against the C library alone. The runner is
# static and small, because a child's peak resident set includes what the child had of the
# runner's forked copy before its exec; the floor probe measures that share.
out=$build/bench
mkdir -p "$out"
for name in baseline baseline-libc; do
    libc_calls=0
    [ "$name" = baseline-libc ] && libc_calls=1
    cc -std=c11 -O2 -g -Wall -Wextra -Wpedantic -Werror -DLIBC_CALLS=$libc_calls \
        -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection \
        -fcf-protection -fPIE -pie -Wl,-z,relro -Wl,-z,now -Wl,--as-needed \
        -o "$out/$name" bench/baseline.c
done
floor=-
cc -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -static -o "$out/runner" bench/runner.c
case "$(uname -m)" in
x86_64 | aarch64)
    cc -std=gnu11 -Wall -Wextra -Wpedantic -Werror -nostdlib -static -no-pie -o "$out/floor" \
        bench/floor.c
    floor=$out/floor
    ;;
esac
baseline=$out/baseline
baseline_libc=$out/baseline-libc

fake_env="LD_PRELOAD=$fake_kernel FAKE_KERNEL_LOG=/dev/null"
# json-fk's answers: an E1 line, internal clock at 2048000 with time slots 1 to 31, and Frame
# Relay with ANSI LMI (t391 10, t392 15, n391 6, n392 3, n393 4), as the records' bytes; state's
# too, for lo, which is up in the bench's namespace as on a host.
json_replies="FAKE_KERNEL_REPLIES=reply=0x1004:00401f000200000000000000feffffff;"
json_replies+="reply=0x2003:0a0000000f00000006000000030000000400000002000000"
# check's answers: V.35 with the internal clock at 64000, and Cisco HDLC (interval 10,
# timeout 25).
check_replies="FAKE_KERNEL_REPLIES=reply=0x1000:00fa00000200000000000000;"
check_replies+="reply=0x2002:0a00000019000000"
labels=(report parse settings probe probe-fk json json-fk state check)
programs=(
    "$bin/wanmode lo"
    "$bin/wanmode hdlc0 clock bogus"
    "$fake_env $bin/wanmode hdlc0 v35"
    "$bin/chanprobe 3"
    "$fake_env $bin/chanprobe 3"
    "$bin/wanmode -j lo"
    "$fake_env $json_replies $bin/wanmode -j hdlc0"
    "$fake_env $json_replies $bin/wanmode -s -j lo"
    "$fake_env $check_replies $bin/wanmode --check hdlc0 fr lmi ansi"
)
scenarios=(report parse settings probe probe json json-fk state check)
environments=("" "" "$fake_env " "" "$fake_env " "" "$fake_env $json_replies "
    "$fake_env $json_replies " "$fake_env $check_replies ")
if [ "$WANBENCH_NETNS" = own ]; then
    labels+=(all all-json all-state)
    programs+=("$bin/wanmode --all" "$bin/wanmode --all -j" "$bin/wanmode --all -s")
    scenarios+=(all all-json all-state)
    environments+=("" "" "")
fi
bare=()
libc=()
for i in "${!labels[@]}"; do
    bare+=("${environments[i]}$baseline ${scenarios[i]}")
    libc+=("${environments[i]}$baseline_libc ${scenarios[i]}")
done

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
echo "== machine"
echo "kernel $(uname -r), $(nproc) CPUs, $(ldd --version | head -1)"
echo "build $build (${build_type:-RelWithDebInfo, the default})"
if [ "$WANBENCH_NETNS" = own ]; then
    echo "network namespace: the bench's own, links $namespace_links"
else
    echo "network namespace: none of the bench's own (it takes unshare -n, as root, and ip):" \
        "all and all-json left out"
fi
echo

stripped=
echo "== sizes in bytes: the file, the file stripped, and the text, data and bss of size(1)"
printf "%-16s %9s %9s %7s %7s %7s  %s\n" program file stripped text data bss needs
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
for program in "$bin/wanmode" "$bin/chanprobe" "$bin/loopcount" "$baseline" "$baseline_libc" \
    "$static_bin/wanmode" "$static_bin/chanprobe" "$static_bin/loopcount"; do
    [ -e "$program" ] || continue
    strip -o "$stripped" "$program"
    read -r text data bss _ < <(size "$program" | tail -1)
    needs=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    name=$(basename "$program")
    [ "$(dirname "$program")" != "$static_bin" ] || name+=" static"
    printf "%-16s %9d %9d %7d %7d %7d  %s\n" "$name" \
        "$(stat -c %s "$program")" "$(stat -c %s "$stripped")" "$text" "$data" "$bss" "$needs"
done
echo

# Runs one command line in the runner's notation (leading NAME=VALUE words are its whole
# environment) and leaves its standard output, standard error and exit status in DIR.
run_once() {
    local dir=$1 words env=() status=0
    read -r -a words <<<"$2"
    while [[ ${words[0]} == *=* ]]; do
        env+=("${words[0]}")
        words=("${words[@]:1}")
    done
    mkdir -p "$dir"
    env -i "${env[@]}" "${words[@]}" >"$dir/stdout" 2>"$dir/stderr" || status=$?
    echo "$status" >"$dir/status"
}

echo "== each program and its baselines give the same output and exit status"
outputs=$(mktemp -d)
trap 'rm -rf "$stripped" "$outputs"' EXIT
for i in "${!labels[@]}"; do
    run_once "$outputs/$i.program" "${programs[i]}"
    run_once "$outputs/$i.bare" "${bare[i]}"
    run_once "$outputs/$i.libc" "${libc[i]}"
    for variant in bare libc; do
        for stream in status stdout stderr; do
            cmp -s "$outputs/$i.program/$stream" "$outputs/$i.$variant/$stream" ||
                die "${labels[i]}: the $variant baseline's $stream differs from the program's"
        done
    done
    printf "%-10s status %s, stdout \"%s\", stderr \"%s\"\n" "${labels[i]}" \
        "$(cat "$outputs/$i.program/status")" "$(sed -z 's/\n/\\n/g' "$outputs/$i.program/stdout")" \
        "$(sed -z 's/\n/\\n/g' "$outputs/$i.program/stderr")"
done
echo

echo "== wall time and peak resident memory, medians of $runs alternating runs each"
echo "bare: a C program of ours with the same system calls and nothing else (bench/baseline.c)"
echo "libc: the same system calls made through the same C library calls as the program"
echo "settings, probe-fk, json-fk, state and check: program and baselines alike run with the" \
    "fake kernel preloaded"
runner_args=()
for i in "${!labels[@]}"; do
    runner_args+=("@${labels[i]}" "${programs[i]}" "${bare[i]}" "${libc[i]}")
done
figures=$("$out/runner" "$runs" "$warmup" "$floor" "${runner_args[@]}") ||
    die "the runner failed"
echo "$figures"
echo

# The instructions that one run executes, from its exec to its exit, the dynamic loader's
# included: callgrind's count, the same from run to run.
instructions() {
    local words
    read -r -a words <<<"$1"
    { env -i "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "${words[@]}" 2>&1 \
        >/dev/null || true; } | sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p'
}
valgrind=$(command -v valgrind) || die "valgrind is missing"

echo "== start-up: the static build (-DWANTOOLS_STATIC=ON) against the dynamic one"
echo "instructions of one run (callgrind), and the ratio static / dynamic"
startup_labels=(wanmode chanprobe loopcount report)
startup_runs=("wanmode --version" "chanprobe --version" "loopcount --version" "wanmode lo")
printf "%-10s %-20s %10s %10s %7s\n" scenario run dynamic static ratio
startup_args=()
for i in "${!startup_labels[@]}"; do
    dynamic=$(instructions "$bin/${startup_runs[i]}")
    static=$(instructions "$static_bin/${startup_runs[i]}")
    if [ -z "$dynamic" ] || [ -z "$static" ]; then
        die "callgrind gave no count for ${startup_runs[i]}"
    fi
    printf "%-10s %-20s %10d %10d %7.3f\n" "${startup_labels[i]}" "${startup_runs[i]}" \
        "$dynamic" "$static" "$(awk -v s="$static" -v d="$dynamic" 'BEGIN { print s / d }')"
    startup_args+=("@${startup_labels[i]}" "$static_bin/${startup_runs[i]}" "$bin/${startup_runs[i]}")
done
echo "wall time and peak resident memory, medians of $runs alternating runs each; ratio static / dynamic"
"$out/runner" -r static,dynamic "$runs" "$warmup" - "${startup_args[@]}" ||
    die "the runner failed on the start-up runs"
echo

# strace -c -f of one run: "syscall calls errors" lines, sorted by name; with "sequence",
# the names of the calls of one run under strace -f instead, in their order.
trace() {
    local mode=$1 words env=() output
    read -r -a words <<<"$2"
    while [[ ${words[0]} == *=* ]]; do
        env+=(-E "${words[0]}")
        words=("${words[@]:1}")
    done
    output=$(mktemp)
    if [ "$mode" = counts ]; then
        env -i "$strace" -f -c -o "$output" "${env[@]}" "${words[@]}" >/dev/null 2>&1 || true
        awk '/^-----/ { part++; next }
             part == 1 && NF == 6 { print $6, $4, $5 }
             part == 1 && NF == 5 { print $5, $4, 0 }' "$output" | LC_ALL=C sort
    else
        env -i "$strace" -f -qq -o "$output" "${env[@]}" "${words[@]}" >/dev/null 2>&1 || true
        sed -n 's/^[0-9]* *\([a-z0-9_]*\)(.*/\1/p' "$output"
    fi
    rm -f "$output"
}
strace=$(command -v strace) || die "strace is missing"

# What the C library's stdio does with system calls of its own when a program leaves it to
# its defaults: the likely cause of a call that a program makes beyond its baseline.
extra_call_hints="newfstatat|the first output on a stream without a buffer of its own: stdio asks for the descriptor's block size (setvbuf with a buffer avoids it)
ioctl|beyond the requests, TCGETS from the first output on a stream without a buffer of its own: stdio asks whether it is a terminal (setvbuf avoids it)
getrandom|the first call of malloc, which seeds its cache (a stream buffer, or a heap allocation)
brk|the heap grew: a malloc, e.g. stdio's buffer for a stream without setvbuf
mmap|a large allocation, or a library loaded at run time
dup|perror on a standard error without orientation writes through a second stream on a duplicate of descriptor 2 (fwide(stderr, -1) first avoids it)
fcntl|perror on a standard error without orientation checks the duplicate's flags (fwide(stderr, -1) first avoids it)
close|a descriptor closed beyond the program's own: perror's duplicate of descriptor 2, or a stream
write|the output written in more than one piece: a stream without a buffer of its own, or a flush between parts"

echo "== system calls of one run (strace -c -f): program against the bare baseline"
extra_calls=0
mismatches=0
for i in "${!labels[@]}"; do
    program=$(trace counts "${programs[i]}")
    base=$(trace counts "${bare[i]}")
    if [ -z "$program" ] || [ -z "$base" ]; then
        die "strace gave no summary for ${labels[i]}"
    fi
    table=$(join -a 1 -a 2 -e 0 -o 0,1.2,1.3,2.2,2.3 <(echo "$program") <(echo "$base"))
    total_program=$(awk '{ n += $2 } END { print n }' <<<"$table")
    total_base=$(awk '{ n += $4 } END { print n }' <<<"$table")
    differences=$(awk -v hints="$extra_call_hints" '
        BEGIN {
            n = split(hints, lines, "\n")
            for (k = 1; k <= n; k++) {
                split(lines[k], pair, "|")
                hint[pair[1]] = pair[2]
            }
        }
        $2 != $4 || $3 != $5 {
            printf "    %-16s program %s (%s failed), baseline %s (%s failed)%s\n", $1, $2, $3,
                   $4, $5, ($2 > $4 ? "  EXTRA" : "")
            if ($2 > $4)
                printf "      likely: %s\n", ($1 in hint ? hint[$1] : "no known cause; compare strace -f of both")
        }' <<<"$table")
    if [ -z "$differences" ]; then
        program_order=$(trace sequence "${programs[i]}")
        base_order=$(trace sequence "${bare[i]}")
        [ -n "$program_order" ] || die "strace gave no trace for ${labels[i]}"
        order="in the same order"
        if [ "$program_order" != "$base_order" ]; then
            order="in another order: $(diff <(echo "$program_order") <(echo "$base_order") |
                grep '^[<>]' | tr '\n' ' ')"
            mismatches=$((mismatches + 1))
        fi
        printf "%-10s %d calls, the same as the baseline's, each as often, %s\n" \
            "${labels[i]}" "$total_program" "$order"
    else
        printf "%-10s %d calls against the baseline's %d:\n%s\n" "${labels[i]}" "$total_program" \
            "$total_base" "$differences"
        grep -q EXTRA <<<"$differences" && extra_calls=$((extra_calls + 1))
        mismatches=$((mismatches + 1))
    fi
done
echo
echo "The calls that every run shares are the kernel's exec and the dynamic loader's and the"
echo "C library's start-up (brk, mmap, openat of ld.so.cache and libc.so.6, mprotect, ...);"
echo "in the fake-kernel scenarios also the preloaded library's own (open, write and close of"
echo "its log); the rest are the requests, the output line and exit_group; in all and all-json"
echo "also the netlink socket, the dump request, the mapping of its buffers and its recvmmsg,"
echo "and one request per link."
echo

worst() {
    sed -n "s/^worst ratio against $1: time \([0-9.]*\), peak memory \([0-9.]*\)$/\1 \2/p" \
        <<<"$figures"
}
read -r worst_time worst_memory < <(worst bare)
read -r libc_time libc_memory < <(worst libc)
verdict=$(awk -v t="$worst_time" -v m="$worst_memory" -v l="$limit" -v e="$extra_calls" \
    'BEGIN { print (t <= l && m <= l && e == 0) ? "met" : "missed" }')
echo "== goal: every ratio to the bare baseline at most $limit, no system call beyond its: $verdict"
echo "worst ratios to the bare baseline: time $worst_time, peak memory $worst_memory;" \
    "scenarios with extra system calls: $extra_calls"
echo "worst ratios to the libc baseline: time $libc_time, peak memory $libc_memory" \
    "(what the programs' own code adds to the C library calls they make)"
if [ "$verdict" = missed ] && [ "$extra_calls" = 0 ] &&
    awk -v t="$libc_time" -v m="$libc_memory" -v l="$limit" 'BEGIN { exit !(t <= l && m <= l) }'; then
    echo "The programs' own code stays within $limit of the C library calls it makes; the rest"
    echo "of the gap is what those calls cost (formatted output, strerror and perror, exit's"
    echo "flush of the streams): C library code and read-only data that the bare baseline never"
    echo "touches, faulted in page group by page group, without a system call of their own."
fi
echo

# The project's goal for the programs' own code: the time it adds to the C library calls.
libc_misses=$(awk -v old="$libc_limit" -v new="$libc_limit_new" '
    $2 == "program" { label = $1 }
    $1 == "libc" {
        bound = label ~ /^(json|json-fk|state|check|all|all-json|all-state)$/ ? new : old
        if ($5 + 0 > bound + 0)
            printf "%s%s %s (at most %s)", (n++ ? ", " : ""), label, $5, bound
    }' <<<"$figures")
echo "== goal: each time ratio to the libc baseline at most $libc_limit, $libc_limit_new in json," \
    "json-fk, state, check, all, all-json and all-state: $([ -z "$libc_misses" ] && echo met ||
        echo "missed: $libc_misses")"
[ "$verdict" = met ] && [ -z "$libc_misses" ] || exit 3
