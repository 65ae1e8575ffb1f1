#!/bin/bash
# hook_test.sh SHELL BUILD_DIR: the ifupdown hook (boot/ifupdown-hook) run by SHELL ("dash"
# or "busybox sh") the way ifupdown runs it: an environment built from scratch, the
# stanza's options in IF_* variables, and on PATH wanmode under the fake kernel, a fake
# ip and a fake ifup that log what they are asked to do. Each case of cases.txt (next to
# this script) is checked for the commands and kernel requests in order, the hook's
# standard error and its exit status.
#
# The cases run in a network namespace of their own, whose one interface (its loopback
# device, renamed as a case needs) is all that wanmode --all finds; the fake kernel
# answers its queries. /sys/class/net is a tmpfs there that holds the interfaces a case
# says exist, with their flags, since the hook reads those from it.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
if [[ $# -ne 2 ]]; then
    echo "usage: $0 SHELL BUILD_DIR" >&2
    exit 2
fi
shell=$1
build_dir=$(realpath "$2")
hook=$source_dir/boot/ifupdown-hook
read -ra shell_command <<<"$shell"
shell_command[0]=$(command -v "${shell_command[0]}")
wanmode=$build_dir/bin/wanmode
fake_kernel=$build_dir/lib/fake_kernel.so

if [[ -z ${HOOK_TEST_INSIDE:-} ]]; then
    if [[ $shell == busybox* ]]; then
        "$source_dir/tools/ensure-packages.sh" busybox-static || exit 1
    fi
    for namespace in "unshare --net --mount" "unshare --user --map-root-user --net --mount"; do
        if $namespace true 2>/dev/null; then
            HOOK_TEST_INSIDE=1 exec $namespace bash "$0" "$@"
        fi
    done
    echo "SKIP: no network and mount namespace can be made (unshare)"
    exit 77
fi

# ---- The fixture ----------------------------------------------------------------------------
fix=$(mktemp -d)
trap 'umount /sys/class/net 2>/dev/null; rm -rf "$fix"' EXIT
mount -t tmpfs tmpfs /sys/class/net || exit 1
[[ $(stat -f -c %T /sys/class/net) == tmpfs ]] || exit 1
netdev_now=lo veth=''
mkdir -p "$fix/bin" "$fix/nowanmode"
run_hook=("$hook")
# Debian's BusyBox runs its own ip and ifup before any on PATH, so its shell gets the
# fake ones as functions, which come first, and reads the hook in.
if [[ $shell == busybox* ]]; then
    run_hook=(-c "ip() { '$fix/bin/ip' \"\$@\"; }; ifup() { '$fix/bin/ifup' \"\$@\"; }; . \"\$0\"" "$hook")
fi

# wanmode as the hook finds it: the real program under the fake kernel. Every call logs
# its command line and takes the replies of its turn, replies.N for the Nth call.
cat >"$fix/bin/wanmode" <<EOF
#!/bin/sh
n=0
[ -f "$fix/calls" ] && read -r n <"$fix/calls"
n=\$((n + 1))
echo "\$n" >"$fix/calls"
echo "wanmode \$*" >>"$fix/log"
replies=ok
[ -f "$fix/replies.\$n" ] && read -r replies <"$fix/replies.\$n"
LD_PRELOAD=$fake_kernel FAKE_KERNEL_LOG=$fix/log FAKE_KERNEL_REPLIES=\$replies exec "$wanmode" "\$@"
EOF
# A sanitizer build's wanmode gets the sanitizers' options, which the hook's environment,
# built from scratch, leaves out (tools/sanitize.sh sets them).
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    if [[ -n ${!name:-} ]]; then
        sed -i "2i export $name='${!name}'" "$fix/bin/wanmode"
    fi
done
# ip: logs its command line; fails as ip.fail says when one of its words is the first
# word there ("name RTNETLINK answers: File exists").
cat >"$fix/bin/ip" <<EOF
#!/bin/sh
echo "ip \$*" >>"$fix/log"
if [ -f "$fix/ip.fail" ]; then
    read -r word message <"$fix/ip.fail"
    for arg; do
        if [ "\$arg" = "\$word" ]; then
            echo "\$message" >&2
            exit 2
        fi
    done
fi
exit 0
EOF
# ifup: logs its command line; then, as ifup.does says: "up" brings the interface up (its
# flags in the fake sysfs), "down" leaves it down and succeeds, else it fails.
cat >"$fix/bin/ifup" <<EOF
#!/bin/sh
echo "ifup \$*" >>"$fix/log"
does=
[ -f "$fix/ifup.does" ] && read -r does <"$fix/ifup.does"
case \$does in
up) echo 0x1003 >"/sys/class/net/\$1/flags" ;;
down) ;;
*) echo "ifup: unknown interface \$1" >&2; exit 1 ;;
esac
EOF
chmod +x "$fix/bin/"*
cp "$fix/bin/ip" "$fix/bin/ifup" "$fix/nowanmode/"
mkdir -p "$fix/noip"
cp "$fix/bin/wanmode" "$fix/bin/ifup" "$fix/noip/"

# The answers of the fake kernel to the queries of one interface, for the reply items
# of cases.txt.
hex_u32() {
    printf '%02x%02x%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) \
        $((($1 >> 24) & 255))
}
interface_replies() {
    local kind=$1 dlci=${2:-} master=${3:-} code name
    case $kind in
    none) echo "errno=95" ;;                     # no HDLC device: --all leaves it out
    unset) echo "errno=22;errno=22" ;;           # an HDLC device without a protocol
    pvc | ether)
        code=0x200A
        [[ $kind == ether ]] && code=0x200B
        name=$(printf '%s' "$master" | od -An -tx1 | tr -d ' \n')
        while ((${#name} < 32)); do name+=00; done
        echo "errno=22;reply=$code:$(hex_u32 "$dlci")$name"
        ;;
    *) echo "$kind" ;;                           # the fake kernel's own script
    esac
}

# ---- Running a case -------------------------------------------------------------------------
# The log as the cases show it: command lines as they are, each kernel request as
# "kernel NAME TYPE DATA", sockets and closes left out.
show_log() {
    [[ -f $fix/log ]] || return 0
    sed -n -e 's/^SIOCWANDEV name=\([^ ]*\) type=\([^ ]*\) size=[0-9]* data=\(.*\)$/kernel \1 \2 \3/p' \
        -e '/^\(wanmode\|ip\|ifup\) /p' "$fix/log"
}

failures=0
cases=0
declare -a env_lines args sysfs
declare -A want

reset_case() {
    name='' netdev=lo flavors="debian busybox" mode=start
    env_lines=() args=() sysfs=()
    want=([log]='' [err]='' [exit]=0)
    rm -rf "$fix/log" "$fix/calls" "$fix"/replies.* "$fix/ip.fail" "$fix/ifup.does" "$fix/conf"
    for end in $veth; do
        ip link del "$end"
    done
    veth=''
}

run_case() {
    local flavor path env out status got_log entry dev flags
    if [[ $netdev != "$netdev_now" ]]; then
        ip link set dev "$netdev_now" name "$netdev" || return 1
        netdev_now=$netdev
    fi
    for flavor in $flavors; do
        rm -f "$fix/log" "$fix/calls"
        rm -rf /sys/class/net/*
        for entry in "${sysfs[@]}"; do
            read -r dev flags <<<"$entry"
            mkdir -p "/sys/class/net/$dev"
            echo "$flags" >"/sys/class/net/$dev/flags"
        done
        # What ifupdown's hooks get, and nothing else: Debian's ifup also sets LOGICAL,
        # VERBOSITY and its own PATH; BusyBox's passes its caller's PATH on.
        env=("IFACE=$iface" "MODE=$mode")
        path=$fix/bin:/usr/bin:/bin
        [[ -n $nowanmode ]] && path=$fix/nowanmode:/usr/bin:/bin
        [[ -n $noip ]] && path=$fix/noip
        case $flavor in
        debian) env+=("LOGICAL=${logical:-$iface}" ADDRFAM=inet METHOD=manual VERBOSITY=0
                      "IFUPDOWN_$iface=$phase") ;;
        busybox) env+=(ADDRFAM=inet METHOD=manual) ;;
        unit) ;;
        esac
        [[ $flavor != unit ]] && env+=("PHASE=$phase")
        env+=("PATH=$path" "${env_lines[@]}")
        out=$(cd "$fix" && env -i "${env[@]}" "${shell_command[@]}" "${run_hook[@]}" "${args[@]}" \
            2>&1 >/dev/null)
        status=$?
        got_log=$(show_log)
        if [[ $got_log != "${want[log]}" || $out != "${want[err]//@conf@/$fix/conf}" ||
            $status != "${want[exit]}" ]]; then
            failures=$((failures + 1))
            echo "FAIL: $name ($flavor, $shell)"
            echo "  exit: $status, want ${want[exit]}"
            diff <(echo "${want[log]}") <(echo "$got_log") | sed 's/^/  log /'
            diff <(echo "${want[err]//@conf@/$fix/conf}") <(echo "$out") | sed 's/^/  err /'
        fi
        cases=$((cases + 1))
    done
}

# ---- The table ------------------------------------------------------------------------------
# cases.txt: blocks separated by blank lines; # begins a comment line. Keywords:
#   case TEXT            begins a case and names it
#   iface NAME           the stanza's interface (IFACE); logical NAME sets LOGICAL apart
#   mode start|stop      MODE (and PHASE pre-up or post-down); start when not given
#   set VAR=VALUE        a variable of the stanza, such as IF_WAN_PVC=16 (\n: a line end)
#   flavors WORDS        the callers to mimic: debian, busybox (both when not given), unit
#   unit                 runs the hook as the systemd unit does: hook DIR (flavor unit)
#   conf NAME LINE       a line of DIR/NAME.conf
#   nowanmode            wanmode is not on PATH
#   noip                 ip is not on PATH
#   shells WORDS         runs only under these shells (dash, busybox)
#   netdev NAME          the name of the namespace's interface (default lo)
#   veth A B [C D]...    pairs of more interfaces, after it in the kernel's order
#   sysfs NAME FLAGS     an interface that exists, with its flags (0x1003 is up)
#   reply N ITEMS        the fake kernel's answers to the Nth call of wanmode: items
#                        separated by commas, one per interface that --all asks about:
#                        none | unset | pvc DLCI MASTER | ether DLCI MASTER | a script
#   ip-fails WORD TEXT   ip fails with TEXT when given WORD
#   ifup up|down         what the fake ifup does (else it fails)
#   log TEXT             a line of the log: the commands and kernel requests, in order
#   err TEXT             a line of the hook's standard error (@conf@ is the unit's DIR)
#   exit N               the hook's exit status (0 when not given)
in_case=0
finish() {
    ((in_case)) || return 0
    if [[ -n $skip ]]; then
        echo "skipped: $name: $skip"
    else
        run_case
    fi
    in_case=0
}
while IFS= read -r text || [[ -n $text ]]; do
    [[ $text == \#* ]] && continue
    if [[ -z ${text//[[:space:]]/} ]]; then
        finish
        continue
    fi
    key=${text%%[[:space:]]*}
    value=${text#"$key"}
    value=${value#"${value%%[![:space:]]*}"}
    if [[ $key == case ]]; then
        finish
        reset_case
        in_case=1 name=$value iface=hdlc0 logical='' nowanmode='' noip='' phase=pre-up skip=''

        continue
    fi
    case $key in
    iface) iface=$value ;;
    logical) logical=$value ;;
    mode)
        mode=$value
        [[ $mode == stop ]] && phase=post-down
        ;;
    set)
        printf -v value '%b' "$value"
        env_lines+=("$value")
        ;;
    flavors) flavors=$value ;;
    unit)
        flavors=unit
        args=("$fix/conf")
        mkdir -p "$fix/conf"
        ;;
    conf)
        mkdir -p "$fix/conf"
        printf '%s\n' "${value#*[[:space:]]}" >>"$fix/conf/${value%%[[:space:]]*}.conf"
        ;;
    nowanmode) nowanmode=1 ;;
    noip) noip=1 ;;
    shells) [[ " $value " == *" ${shell%% *} "* ]] || skip="not for $shell" ;;
    netdev) netdev=$value ;;
    veth)
        read -ra names <<<"$value"
        for ((i = 0; i < ${#names[@]}; i += 2)); do
            if ip link add veth-a type veth peer name veth-b 2>/dev/null; then
                # The kernel lists the peer first.
                ip link set veth-b name "${names[i]}" && ip link set veth-a name "${names[i + 1]}"
                veth+=" ${names[i]}"
            else
                skip="no veth pair can be made here"
            fi
        done
        ;;
    sysfs) sysfs+=("$value") ;;
    reply)
        n=${value%%[[:space:]]*}
        script=''
        IFS=, read -ra items <<<"${value#*[[:space:]]}"
        for item in "${items[@]}"; do
            # shellcheck disable=SC2086 # an item is words
            script+=${script:+;}$(interface_replies $item)
        done
        echo "$script" >"$fix/replies.$n"
        ;;
    ip-fails) echo "$value" >"$fix/ip.fail" ;;
    ifup) echo "$value" >"$fix/ifup.does" ;;
    log | err)
        [[ $value == \|* ]] && value=${value#|}
        want[$key]+=${want[$key]:+$'\n'}$value
        ;;
    exit) want[exit]=$value ;;
    *)
        echo "cases.txt: unknown keyword $key" >&2
        exit 2
        ;;
    esac
done <"$here/cases.txt"
finish

# Every word that begins a physical or a protocol command in wanmode's usage text is let
# through to wanmode by the hook, in the option it belongs to.
usage=$("$wanmode" --help)
physical_words=$(sed -n 's/^PHYSICAL := //p; s/^LOOPBACK := //p' <<<"$usage" | tr -d '|' | tr -s ' \n' ' ')
physical_words+=clock
protocol_words=$(sed -n '/^PROTOCOL := /,/^$/s/^[A-Z]* *:\?=\? *\([a-z0-9-]*\).*/\1/p' <<<"$usage")
if [[ $(wc -w <<<"$physical_words") -lt 8 || $(wc -w <<<"$protocol_words") -lt 6 ]]; then
    echo "FAIL: the command words are not in wanmode's usage text"
    failures=$((failures + 1))
fi
reset_case
for word in $physical_words $protocol_words; do
    option=IF_WAN_PROTOCOL
    [[ " $physical_words " == *" $word "* ]] && option=IF_WAN_PHYSICAL
    rm -f "$fix/log" "$fix/calls"
    env -i IFACE=hdlc0 MODE=start ADDRFAM=inet "PATH=$fix/bin:/usr/bin:/bin" "$option=$word" \
        "${shell_command[@]}" "${run_hook[@]}" >/dev/null 2>&1
    got=$(show_log | head -n 1)
    cases=$((cases + 1))
    if [[ $got != "wanmode hdlc0 $word" ]]; then
        echo "FAIL: $option=$word: the hook ran ${got:-nothing}, not wanmode hdlc0 $word"
        failures=$((failures + 1))
    fi
done

if ((failures)); then
    echo "$failures of $cases runs failed ($shell)"
    exit 1
fi
echo "all $cases runs passed ($shell)"
