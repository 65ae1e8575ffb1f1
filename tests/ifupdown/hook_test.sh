#!/bin/bash
# hook_test.sh SHELL BUILD_DIR: the ifupdown hook (boot/ifupdown-hook.in) run by SHELL
# ("dash" or "busybox sh") the way ifupdown runs it (an environment built from scratch, the
# stanza's options in IF_* variables), the unit's program (boot/unit.in) the way
# wanmode@.service runs it (unit MODE DIR CARD), and the conffile of if-pre-up.d
# (boot/ifupdown-conffile.in) that hands on to them. wanmode, ip and ifup are fakes that
# log what they are asked to do and answer as a case says; the unit's files are read by the real read-conf of BUILD_DIR. Each case of
# cases.txt (next to this script) is checked for the commands in order, the hook's standard
# error, its exit status and the unit's record of the PVCs it made.
#
# The cases run in a mount namespace of their own, where /sys/class/net is a tmpfs that
# holds the interfaces a case says exist, with their flags, since the hook reads those
# from it.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
if [[ $# -ne 2 ]]; then
    echo "usage: $0 SHELL BUILD_DIR" >&2
    exit 2
fi
shell=$1
build_dir=$(realpath "$2")
read -ra shell_command <<<"$shell"
shell_command[0]=$(command -v "${shell_command[0]}")
read_conf=$build_dir/bin/read-conf
wanmode=$build_dir/bin/wanmode
words_file=$build_dir/share/wantools/words

# shellcheck source-path=SCRIPTDIR/../.. source=tests/support/needs.sh
. "$source_dir/tests/support/needs.sh"
# shellcheck source-path=SCRIPTDIR/../.. source=tests/support/hook_files.sh
. "$source_dir/tests/support/hook_files.sh"
needs_native "$read_conf" "the hook, which runs read-conf,"

if [[ -z ${HOOK_TEST_INSIDE:-} ]]; then
    if [[ -z ${shell_command[0]} ]]; then
        echo "SKIP: ${shell%% *} is not installed"
        exit 77
    fi
    for namespace in "unshare --mount" "unshare --user --map-root-user --mount"; do
        if $namespace true 2>/dev/null; then
            HOOK_TEST_INSIDE=1 exec $namespace bash "$0" "$@"
        fi
    done
    echo "SKIP: no mount namespace can be made (unshare)"
    exit 77
fi

# ---- The fixture ----------------------------------------------------------------------------
fix=$(mktemp -d)
trap 'umount /sys/class/net 2>/dev/null; rm -rf "$fix"' EXIT
mount -t tmpfs tmpfs /sys/class/net || exit 1
[[ $(stat -f -c %T /sys/class/net) == tmpfs ]] || exit 1
mkdir -p "$fix/bin" "$fix/nowanmode" "$fix/work"

# The hook's files as the package installs them, in a libexec folder of the fixture, with
# the fakes' folder as the install's own and the unit's record kept in the fixture; again
# where wanmode is not installed, and once more as a conffile whose hook is gone.
configure_hook() {
    mkdir -p "$2"
    configure_hook_files "$source_dir" "$2" "$2" "$1" "$read_conf" "$fix/run" "$words_file"
}
configure_hook "$fix/bin" "$fix/libexec"
configure_hook "$fix/nowanmode" "$fix/libexec-nowanmode"
configure_hook "$fix/bin" "$fix/libexec-nohook"
rm "$fix/libexec-nohook/ifupdown-hook"

# wanmode: logs its command line, and whether the unit's run directory is locked then (and
# the card hdlc0's sysfs directory, when card.lock is there); its Nth call answers as
# answer.N says (a status, then what it writes on standard error, followed by the hint
# that the real one gives), else it succeeds; a PVC it deletes by name leaves sysfs. Its
# calls with --check are counted apart, and answered as check.N says, else with 2: the
# setting would change something; the Nth also shows what the card holds as now.N says.
# A status of "kill" is death by SIGKILL.
cat >"$fix/bin/wanmode" <<EOF
#!/bin/sh
counter=calls answers=answer fallback=0
[ "\$1" = --check ] && counter=checks answers=check fallback=2
n=0
[ -f "$fix/\$counter" ] && read -r n <"$fix/\$counter"
n=\$((n + 1))
echo "\$n" >"$fix/\$counter"
# The lock that udev's PVC events wait on, held by the hook while it runs.
locked=
flock --nonblock --shared "$fix/run" true 2>/dev/null || locked=' [run dir locked]'
if [ -f "$fix/card.lock" ] && ! flock --nonblock --shared /sys/class/net/hdlc0 true; then
    locked="\$locked [card locked]"
fi
echo "wanmode \$*\$locked" >>"$fix/log"
status=\$fallback message=
[ -f "$fix/\$answers.\$n" ] && read -r status message <"$fix/\$answers.\$n"
if [ "\$1" = --check ] && [ -f "$fix/now.\$n" ]; then
    read -r now <"$fix/now.\$n"
    echo "\$3: now: \$now"
fi
[ -z "\$message" ] || echo "\$message" >&2
card=\${message%%: *} dlci=
for word; do
    case \$word in
    name) break ;;
    [0-9]*) dlci=\$word ;;
    esac
done
case \$message in
*" protocol information: Device or resource busy")
    echo "\$card: hint: the interface is up; its protocol can be set only while it is down (ip link set \$card down)" >&2 ;;
*"Unable to delete PVC: Device or resource busy")
    echo "\$card: hint: the PVC of DLCI \$dlci is up; take it down first" >&2 ;;
*"PVC: Invalid argument")
    echo "\$card: hint: PVCs need Frame Relay on the interface (wanmode \$card fr) and a DLCI from 1 to 1023" >&2 ;;
*"Unable to delete PVC: No such file or directory")
    case " \$* " in
    *" ether "*) echo "\$card: hint: DLCI \$dlci has no Ethernet-emulating PVC here; a plain one is deleted with \"delete \$dlci\"" >&2 ;;
    *) echo "\$card: hint: DLCI \$dlci has no plain PVC here; an Ethernet-emulating one is deleted with \"delete ether \$dlci\"" >&2 ;;
    esac ;;
*": Operation not supported")
    echo "\$card: hint: not a generic HDLC interface; wanmode works on synchronous serial ports and their PVCs" >&2 ;;
esac
# As systemd stops a unit: SIGTERM to the hook and its subshells, the callers up from here
# that run it.
if [ -f "$fix/term.\$n" ]; then
    pid=\$PPID
    while [ "\$pid" -gt 1 ] && tr '\\0' ' ' <"/proc/\$pid/cmdline" | grep -qF "$fix/libexec/"; do
        kill -TERM "\$pid"
        pid=\$(awk '/^PPid:/ { print \$2 }' "/proc/\$pid/status")
    done
fi
[ "\$status" = kill ] && kill -KILL \$\$
# A PVC deleted by name is gone from sysfs too.
if [ "\$status" = 0 ] && [ "\$3" = delete ]; then
    for name; do :; done
    rm -rf "/sys/class/net/\$name"
fi
exit "\$status"
EOF
# ip: logs its command line; fails as ip.fail says when one of its words is the first
# word there ("down RTNETLINK answers: Operation not permitted"); else "link set dev NAME
# up|down" sets the flags of NAME in the fake sysfs.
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
if [ "\$1 \$2 \$3" = "link set dev" ] && [ -d "/sys/class/net/\$4" ]; then
    case \$5 in
    up) echo 0x1003 >"/sys/class/net/\$4/flags" ;;
    down) echo 0x1002 >"/sys/class/net/\$4/flags" ;;
    esac
fi
exit 0
EOF
# ifup: logs its command line (and the card's lock, as wanmode does); then, as ifup.does
# says: "up" brings the interface up (its flags in the fake sysfs), "down" leaves it down
# and succeeds, else it fails.
cat >"$fix/bin/ifup" <<EOF
#!/bin/sh
locked=
if [ -f "$fix/card.lock" ] && ! flock --nonblock --shared /sys/class/net/hdlc0 true; then
    locked=' [card locked]'
fi
echo "ifup \$*\$locked" >>"$fix/log"
[ "\$1" = -- ] && shift
does=
[ -f "$fix/ifup.does" ] && read -r does <"$fix/ifup.does"
case \$does in
up) echo 0x1003 >"/sys/class/net/\$1/flags" ;;
down) ;;
*) echo "ifup: unknown interface \$1" >&2; exit 1 ;;
esac
EOF
# A wanmode in the working directory, which a caller's PATH may lead to: never run.
cat >"$fix/work/wanmode" <<EOF
#!/bin/sh
echo "the working directory's wanmode \$*" >>"$fix/log"
EOF
chmod +x "$fix/bin/"* "$fix/work/wanmode"
cp "$fix/bin/ip" "$fix/bin/ifup" "$fix/nowanmode/"

# The command that runs the file $1. Debian's BusyBox runs its own ip and ifup before
# any on PATH, so its shell gets the fake ones as functions, which come first, and reads
# the hook in.
hook_command=()
set_hook_command() {
    if [[ $shell == busybox* ]]; then
        hook_command=("${shell_command[@]}" -c
            "ip() { '$fix/bin/ip' \"\$@\"; }; ifup() { '$fix/bin/ifup' \"\$@\"; }; . \"\$0\"" "$1")
    else
        hook_command=("${shell_command[@]}" "$1")
    fi
}

# ---- Running a case -------------------------------------------------------------------------
failures=0
cases=0
declare -a env_lines sysfs records marks
declare -A want

reset_case() {
    name='' flavors="debian busybox" mode=start
    env_lines=() sysfs=() records=() marks=()
    want=([log]='' [err]='' [exit]=0 [record]='' [mark]='')
    rm -rf "$fix/log" "$fix/calls" "$fix/checks" "$fix"/answer.* "$fix"/check.* "$fix"/now.* \
        "$fix"/term.* "$fix/ip.fail" "$fix/ifup.does" "$fix/conf" "$fix/run" "$fix/card.lock"
}

run_case() {
    local flavor out status got_log got_record got_mark entry dev flags index want_err
    local -a env args
    want_err=${want[err]//@conf@/$fix/conf}
    want_err=${want_err//@physical@/$physical_list}
    want_err=${want_err//@protocol@/$protocol_list}
    for flavor in $flavors; do
        rm -rf "$fix/log" "$fix/calls" "$fix/checks" "$fix/run" /sys/class/net/*
        mkdir -p "$fix/run"
        for entry in "${sysfs[@]}"; do
            read -r dev flags index <<<"$entry"
            mkdir -p "/sys/class/net/$dev"
            echo "$flags" >"/sys/class/net/$dev/flags"
            [[ -z $index ]] || echo "$index" >"/sys/class/net/$dev/ifindex"
        done
        for entry in "${records[@]}"; do
            echo "$entry" >>"$fix/run/hdlc0"
        done
        for entry in "${marks[@]}"; do
            echo "$entry" >>"$fix/run/hdlc0:up"
        done
        # What ifupdown's hooks get: Debian's ifup also sets LOGICAL, VERBOSITY and its own
        # PATH; BusyBox's passes its caller's PATH on, here one that leads to the working
        # directory first. The unit passes the action and the name as arguments; whatever
        # is in its environment must not count.
        # The conffile runs the hook, or the unit's program for a caller that gives it
        # --unit as the unit once did; a case of the conffile's own (nowanmode, nohook)
        # runs it alone.
        env=("IFACE=$iface" "MODE=$mode" "PATH=.:/usr/bin:/bin")
        args=()
        set_hook_command "$fix/libexec/ifupdown-hook"
        case $flavor in
        debian | conffile)
            env+=("LOGICAL=${logical:-$iface}" ADDRFAM=inet METHOD=manual VERBOSITY=0
                "IFUPDOWN_$iface=$phase" "PHASE=$phase")
            [[ $flavor == debian ]] || set_hook_command "$fix/libexec/ifupdown-conffile"
            ;;
        busybox) env+=(ADDRFAM=inet METHOD=manual "PHASE=$phase") ;;
        unit)
            args=("$mode" "$fix/conf" "$iface")
            set_hook_command "$fix/libexec/unit"
            ;;
        conffile-unit)
            args=(--unit "$mode" "$fix/conf" "$iface")
            set_hook_command "$fix/libexec/ifupdown-conffile"
            ;;
        esac
        [[ -z $nowanmode ]] || set_hook_command "$fix/libexec-nowanmode/ifupdown-conffile"
        [[ -z $nohook ]] || set_hook_command "$fix/libexec-nohook/ifupdown-conffile"
        env+=("${env_lines[@]}")
        out=$(cd "$fix/work" && env -i "${env[@]}" "${hook_command[@]}" "${args[@]}" 2>&1 \
            >/dev/null)
        status=$?
        got_log=$(cat "$fix/log" 2>/dev/null)
        got_record=$(cat "$fix/run/hdlc0" 2>/dev/null)
        got_mark=$(cat "$fix/run/hdlc0:up" 2>/dev/null)
        if [[ $got_log != "${want[log]}" || $out != "$want_err" || $status != "${want[exit]}" ||
            $got_record != "${want[record]}" || $got_mark != "${want[mark]}" ]]; then
            failures=$((failures + 1))
            echo "FAIL: $name ($flavor, $shell)"
            echo "  exit: $status, want ${want[exit]}"
            diff <(echo "${want[log]}") <(echo "$got_log") | sed 's/^/  log /'
            diff <(echo "$want_err") <(echo "$out") | sed 's/^/  err /'
            diff <(echo "${want[record]}") <(echo "$got_record") | sed 's/^/  record /'
            diff <(echo "${want[mark]}") <(echo "$got_mark") | sed 's/^/  mark /'
        fi
        cases=$((cases + 1))
    done
}

# The physical settings as the hook's messages list them, from wanmode's usage text (the
# loopback setting by its first word), and the protocols: @physical@ and @protocol@ in a
# case's err lines.
usage=$("$wanmode" --help)
listed() {
    local IFS=,
    local text="$*"
    echo "${text//,/, }"
}
physical_settings=$(sed -n 's/^PHYSICAL := //p' <<<"$usage" | tr -d '|')
loopback=$(sed -n 's/^LOOPBACK := \([a-z]*\).*/\1/p' <<<"$usage")
# shellcheck disable=SC2086 # lists of words
physical_list=$(listed $physical_settings clock $loopback)
protocol_words=$(sed -n '/^PROTOCOL := /,/^$/s/^[A-Z]* *:\?=\? *\([a-z0-9-]*\).*/\1/p' <<<"$usage")
# shellcheck disable=SC2086
protocol_list=$(listed $protocol_words)

# ---- The table ------------------------------------------------------------------------------
# cases.txt: blocks separated by blank lines; # begins a comment line. Keywords:
#   case TEXT            begins a case and names it
#   iface NAME           the stanza's interface (IFACE); logical NAME sets LOGICAL apart
#   mode start|stop      MODE (and PHASE pre-up or post-down); start when not given
#   set VAR=VALUE        a variable of the environment, such as IF_WAN_PVC=16 (\n: a line end)
#   flavors WORDS        the callers to mimic: debian, busybox (both when not given), unit,
#                        conffile (Debian's ifup through the conffile), conffile-unit (the
#                        conffile called as the unit once called it: --unit MODE DIR IFACE)
#   unit                 runs the unit's program as the systemd unit does (flavor unit):
#                        unit MODE DIR IFACE ("flavors unit conffile-unit" after it: also
#                        through the conffile)
#   conf NAME LINE       a line of DIR/NAME.conf (\r: a carriage return)
#   record LINE          a line of the unit's record of hdlc0's PVCs before the run
#   recorded LINE        a line of that record after the run
#   mark LINE            the ifindex that a stop which took hdlc0 down left for the
#                        next start, before the run; marked LINE: after it
#   nowanmode            wanmode is not installed: the conffile runs
#   nohook               the conffile runs, and the hook it hands on to is gone
#   shells WORDS         runs only under these shells (dash, busybox)
#   sysfs NAME FLAGS [INDEX]  an interface that exists, with its flags (0x1003 is up)
#                        and ifindex
#   answer N STATUS TEXT the Nth call of wanmode exits with STATUS (kill: dies of SIGKILL),
#                        TEXT on standard error, then the hint the real one gives
#   check N STATUS TEXT  the same for the Nth call of wanmode --check (else it exits 2)
#   now N TEXT           the Nth call of wanmode --check shows the card holding TEXT now
#   card-lock            wanmode's log lines say when hdlc0's sysfs directory is locked
#   term N               the Nth call of wanmode sends SIGTERM to the hook, as systemd does
#                        when a stop comes upon the unit's start or reload
#   ip-fails WORD TEXT   ip fails with TEXT when given WORD
#   ifup up|down         what the fake ifup does (else it fails)
#   log TEXT             a line of the log: the commands run, in order; a wanmode line ends
#                        in " [run dir locked]" when the unit's run directory is locked then
#   err TEXT             a line of the hook's standard error (@conf@ is the unit's DIR,
#                        @physical@ and @protocol@ the physical settings and the
#                        protocols as the hook lists them)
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
        in_case=1 name=$value iface=hdlc0 logical='' nowanmode='' nohook='' phase=pre-up skip=''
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
        mkdir -p "$fix/conf"
        ;;
    conf)
        mkdir -p "$fix/conf"
        printf '%b\n' "${value#*[[:space:]]}" >>"$fix/conf/${value%%[[:space:]]*}.conf"
        ;;
    record) records+=("$value") ;;
    recorded) want[record]+=${want[record]:+$'\n'}$value ;;
    mark) marks+=("$value") ;;
    marked) want[mark]+=${want[mark]:+$'\n'}$value ;;
    nowanmode) nowanmode=1 ;;
    nohook) nohook=1 ;;
    shells) [[ " $value " == *" ${shell%% *} "* ]] || skip="not for $shell" ;;
    sysfs) sysfs+=("$value") ;;
    answer) echo "${value#*[[:space:]]}" >"$fix/answer.${value%%[[:space:]]*}" ;;
    check) echo "${value#*[[:space:]]}" >"$fix/check.${value%%[[:space:]]*}" ;;
    now) echo "${value#*[[:space:]]}" >"$fix/now.${value%%[[:space:]]*}" ;;
    card-lock) touch "$fix/card.lock" ;;
    term) : >"$fix/term.$value" ;;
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
physical_words=$(sed -n 's/^PHYSICAL := //p; s/^LOOPBACK := //p' <<<"$usage" | tr -d '|' | tr -s ' \n' ' ')
physical_words+=clock
if [[ $(wc -w <<<"$physical_words") -lt 8 || $(wc -w <<<"$protocol_words") -lt 6 ]]; then
    echo "FAIL: the command words are not in wanmode's usage text"
    failures=$((failures + 1))
fi
reset_case
set_hook_command "$fix/libexec/ifupdown-hook"
for word in $physical_words $protocol_words; do
    option=IF_WAN_PROTOCOL
    [[ " $physical_words " == *" $word "* ]] && option=IF_WAN_PHYSICAL
    rm -f "$fix/log" "$fix/calls" "$fix/checks"
    env -i IFACE=hdlc0 MODE=start ADDRFAM=inet "$option=$word" "${hook_command[@]}" \
        >/dev/null 2>&1
    got=$(cat "$fix/log" 2>/dev/null)
    ran="wanmode --check -- hdlc0 $word"$'\n'"wanmode -- hdlc0 $word"
    cases=$((cases + 1))
    if [[ $got != "$ran" ]]; then
        echo "FAIL: $option=$word: the hook ran ${got:-nothing}, not: $ran"
        failures=$((failures + 1))
    fi
done

# ... and refused in the other option, whose message lists the other's settings, as the
# usage text has them (the loopback setting by its first word).
for word in $physical_words $protocol_words; do
    option=IF_WAN_PHYSICAL want_err="iface hdlc0: wan-physical $word: $word is no physical setting ($physical_list)"
    if [[ " $physical_words " == *" $word "* ]]; then
        option=IF_WAN_PROTOCOL want_err="iface hdlc0: wan-protocol $word: $word is no protocol ($protocol_list)"
    fi
    rm -f "$fix/log" "$fix/calls" "$fix/checks"
    got=$(env -i IFACE=hdlc0 MODE=start ADDRFAM=inet "$option=$word" "${hook_command[@]}" 2>&1)
    cases=$((cases + 1))
    if [[ $got != "$want_err" || -e $fix/log ]]; then
        echo "FAIL: $option=$word: not refused as \"$want_err\" but \"$got\""
        failures=$((failures + 1))
    fi
done

# Without its words file the hook takes no setting of the card, and says why.
words_file=$fix/no-words configure_hook "$fix/bin" "$fix/libexec-nowords"
set_hook_command "$fix/libexec-nowords/ifupdown-hook"
rm -f "$fix/log" "$fix/calls" "$fix/checks"
got=$(env -i IFACE=hdlc0 MODE=start ADDRFAM=inet IF_WAN_PHYSICAL=v35 "${hook_command[@]}" 2>&1)
status=$?
cases=$((cases + 1))
if [[ $status != 1 || -e $fix/log ||
    $got != *"iface hdlc0: cannot read the words of wanmode's language in $fix/no-words" ]]; then
    echo "FAIL: a hook without its words file: status $status, \"$got\""
    failures=$((failures + 1))
fi

# The unit's program takes three arguments, as the unit gives them; any other call (the
# conffile's old --unit form among them) is refused with its usage line, before anything.
unit_program=$fix/libexec/unit
set_hook_command "$unit_program"
for call in "" "start $fix/conf" "--unit start $fix/conf hdlc0" "start $fix/conf hdlc0 more"; do
    rm -f "$fix/log" "$fix/calls" "$fix/checks"
    # shellcheck disable=SC2086 # a call is words
    got=$(env -i IFACE=hdlc0 MODE=start "${hook_command[@]}" $call 2>&1)
    status=$?
    cases=$((cases + 1))
    if [[ $status != 2 || -e $fix/log ||
        $got != "usage: $unit_program start|stop|reload DIR CARD" ]]; then
        echo "FAIL: the unit's program called as \"$call\": status $status, \"$got\""
        failures=$((failures + 1))
    fi
done

if ((failures)); then
    echo "$failures of $cases runs failed ($shell)"
    exit 1
fi
echo "all $cases runs passed ($shell)"
