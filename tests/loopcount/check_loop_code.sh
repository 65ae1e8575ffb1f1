#!/usr/bin/env bash
# Reads the machine code of loopcount's main routine and fails unless the busy loop still
# does all of its work, pass by pass, for as long as it should:
#   alarm       - main calls alarm once, with 5 seconds;
#   inner loop  - a backward branch whose body holds a 32-bit imul, reads at least three
#                 distinct memory slots (both working values and the pass index), writes
#                 at least two of them back (the product and the pass index) and calls
#                 nothing; the pass index is stored once per pass as its own value plus 1,
#                 and every branch on it compares it with the limit so that the loop runs
#                 while it is below 1000 (999 or 1000 in the code, by the branch taken);
#   outer loop  - a backward branch around the inner loop that stores 0 into the pass index,
#                 reads and writes loop_count in memory, and calls nothing.
# A compiler that keeps a value in a register, merges passes or drops the loop fails this,
# and so does a source that counts to another limit, steps by another amount or sets
# another alarm.
#
#   check_loop_code.sh PROGRAM           check a built program
#   check_loop_code.sh --listing FILE    check a saved disassembly of main (objdump -d)
#
# Exit status: 0 when the loop is intact, 1 when it is not, 2 when the check cannot run.
# Only x86-64 code is understood; on another machine, or without objdump, the check reports
# a skip (status 77).
set -euo pipefail

die() {
    echo "check_loop_code: $*" >&2
    exit 2
}

ensure_objdump() {
    command -v objdump >/dev/null 2>&1 || {
        echo "SKIP: objdump is not installed (binutils)"
        exit 77
    }
}

listing=""
case "${1:-}" in
--listing)
    [ $# -eq 2 ] || die "usage: check_loop_code.sh --listing FILE"
    listing=$2
    ;;
"" | -*)
    die "usage: check_loop_code.sh PROGRAM | --listing FILE"
    ;;
*)
    [ $# -eq 1 ] || die "usage: check_loop_code.sh PROGRAM"
    [ -x "$1" ] || die "no program at $1"
    ensure_objdump
    format=$(objdump -f "$1" | sed -n 's/.*file format //p')
    if [ "$format" != "elf64-x86-64" ]; then
        echo "SKIP: the check understands x86-64 code only, not $format"
        exit 77
    fi
    listing=$(mktemp)
    trap 'rm -f "$listing"' EXIT
    objdump -d --no-show-raw-insn --disassemble=main "$1" >"$listing"
    ;;
esac
[ -r "$listing" ] || die "cannot read $listing"

awk '
function fail(message) {
    print "loop check failed: " message
    failed = 1
    exit 1
}
# Splits an operand list at the commas that are outside parentheses.
function split_operands(text, out,    n, depth, i, c, current) {
    n = 0; depth = 0; current = ""
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c == "(") depth++
        if (c == ")") depth--
        if (c == "," && depth == 0) { out[++n] = current; current = ""; continue }
        current = current c
    }
    if (current != "") out[++n] = current
    return n
}
function is_memory(operand) { return operand ~ /\(/ }
# A memory operand as a slot name; rip-relative ones by the address objdump resolved.
function slot(operand, comment) {
    if (operand ~ /\(%rip\)/ && comment != "") return "abs:" comment
    return operand
}

/^[0-9a-f]+ <main>:$/ { in_main = 1; next }
in_main && /^$/ && count > 0 { in_main = 0 }
in_main && /^ *[0-9a-f]+:\t/ {
    line = $0
    comment = ""
    if (match(line, /#.*$/)) {
        comment = substr(line, RSTART + 1)
        line = substr(line, 1, RSTART - 1)
        sub(/^ */, "", comment)
        symbol[count + 1] = comment
        sub(/ .*/, "", comment)
    }
    split(line, head, ":\t")
    address = head[1]; sub(/^ */, "", address)
    body = head[2]; sub(/[ \t]+$/, "", body)
    mnemonic = body; sub(/[ \t].*/, "", mnemonic)
    operands = body; sub(/^[^ \t]+[ \t]*/, "", operands)
    count++
    addr[count] = strtonum_hex(address)
    mnem[count] = mnemonic
    ops[count] = operands
    target_addr[count] = -1
    note[count] = comment
    if (mnemonic ~ /^j/ && operands ~ /^[0-9a-f]+ <main\+0x[0-9a-f]+>$/) {
        t = operands; sub(/ .*/, "", t)
        target_addr[count] = strtonum_hex(t)
    }
}
function strtonum_hex(text,    i, value, digit) {
    value = 0
    text = tolower(text)
    for (i = 1; i <= length(text); i++) {
        digit = index("0123456789abcdef", substr(text, i, 1)) - 1
        value = value * 16 + digit
    }
    return value
}
# Notes the memory reads and writes of instruction i into the arrays reads and writes.
function classify(i, reads, writes,    n, k, list, last, m) {
    n = split_operands(ops[i], list)
    if (n == 0) return
    m = mnem[i]
    # A lea only computes an address, and a nop only looks like it uses one.
    if (m ~ /^lea/ || m ~ /^nop/) return
    for (k = 1; k < n; k++)
        if (is_memory(list[k])) reads[slot(list[k], note[i])] = 1
    last = list[n]
    if (!is_memory(last)) return
    if (m ~ /^(cmp|test)/) { reads[slot(last, note[i])] = 1; return }
    if (m !~ /^mov/) reads[slot(last, note[i])] = 1
    writes[slot(last, note[i])] = 1
}

# ---- Values through registers ---------------------------------------------------------
# One walk through main follows what each register holds: a constant (reg_const), the value
# of a memory slot plus an offset (reg_slot, reg_plus), or the outcome of a compare
# (reg_truth). Nothing is assumed where branches join. From that it notes, per instruction
# k, what is stored (stored_slot, stored_kind "const", "step" or "other", stored_value)
# and, for a conditional branch on a compare with a constant, the slot compared and the
# condition (branch_slot, branch_cc, branch_limit).

# The register family of an operand: %al, %ax, %eax and %rax are all "ax".
function reg_name(operand,    r) {
    r = operand; sub(/^%/, "", r)
    if (r ~ /^r[0-9]+[dwb]?$/) { sub(/[dwb]$/, "", r); return r }
    if (r ~ /^[abcd][lh]$/) return substr(r, 1, 1) "x"
    sub(/^[re]/, "", r); sub(/l$/, "", r)
    return r
}
function is_register(operand) { return operand ~ /^%[a-z0-9]+$/ }
function is_immediate(operand) { return operand ~ /^\$/ }
function number(text,    negative) {
    sub(/^\$/, "", text)
    negative = sub(/^-/, "", text)
    sub(/^0x/, "", text)
    return negative ? -strtonum_hex(text) : strtonum_hex(text)
}
function forget(r) { delete reg_const[r]; delete reg_slot[r]; delete reg_plus[r]; delete reg_truth[r] }
function forget_all() { split("", reg_const); split("", reg_slot); split("", reg_plus); split("", reg_truth); flags = "" }
function copy_reg(to, source, offset) {
    forget(to)
    if (source in reg_const) reg_const[to] = reg_const[source] + offset
    if (source in reg_slot) { reg_slot[to] = reg_slot[source]; reg_plus[to] = reg_plus[source] + offset }
}
# The slot whose own value an operand holds, or "".
function value_of(operand, k,    r) {
    if (is_memory(operand)) return slot(operand, note[k])
    if (!is_register(operand)) return ""
    r = reg_name(operand)
    return (r in reg_slot && reg_plus[r] == 0) ? reg_slot[r] : ""
}
function store(k, operand, kind, value) {
    stored_slot[k] = slot(operand, note[k]); stored_kind[k] = kind; stored_value[k] = value
}
# Notes that instruction k stores register r into the slot of operand.
function store_reg(k, operand, r,    target) {
    target = slot(operand, note[k])
    if (r in reg_const) store(k, operand, "const", reg_const[r])
    else if (r in reg_slot && reg_slot[r] == target) store(k, operand, "step", reg_plus[r])
    else store(k, operand, "other", 0)
}
function add_to(k, operand, delta,    r) {
    if (is_memory(operand)) { store(k, operand, "step", delta); return }
    r = reg_name(operand)
    if (r in reg_const) reg_const[r] += delta
    if (r in reg_slot) reg_plus[r] += delta
}
function follow_values(    k, n, o, m, src, dst, r, cc, offset, base) {
    split("", jump_target)
    for (k = 1; k <= count; k++) if (target_addr[k] >= 0) jump_target[target_addr[k]] = 1
    forget_all()
    alarm_calls = 0; alarm_seconds = ""
    for (k = 1; k <= count; k++) {
        if (addr[k] in jump_target) forget_all()
        m = mnem[k]
        n = split_operands(ops[k], o)
        src = o[1]; dst = o[n]
        if (m ~ /^call/) {
            if (ops[k] ~ /<alarm[@>]/ || symbol[k] ~ /<alarm[@>]/) {
                alarm_calls++
                alarm_seconds = ("di" in reg_const) ? reg_const["di"] : "?"
            }
            forget_all()
        } else if (m ~ /^j/) {
            cc = substr(m, 2)
            if (cc != "mp" && flags == "compare") {
                branch_slot[k] = flag_slot; branch_cc[k] = cc; branch_limit[k] = flag_limit
            } else if (cc ~ /^n?[ez]$/ && flags == "truth") {
                branch_slot[k] = flag_slot; branch_limit[k] = flag_limit
                branch_cc[k] = (cc ~ /^n/ ? "" : "!") flag_cc
            }
        } else if (m ~ /^(nop|endbr|push)/) {
        } else if (m ~ /^cmp/ && n == 2 && is_immediate(src)) {
            flags = "compare"; flag_limit = number(src); flag_slot = value_of(dst, k)
        } else if (m ~ /^test/ && n == 2 && src == dst && reg_name(src) in reg_truth) {
            r = reg_name(src)
            flags = "truth"; flag_cc = reg_truth[r]; flag_limit = truth_limit[r]; flag_slot = truth_slot[r]
        } else if (m ~ /^set/ && is_register(dst)) {
            r = reg_name(dst); forget(r)
            if (flags == "compare") { reg_truth[r] = substr(m, 4); truth_limit[r] = flag_limit; truth_slot[r] = flag_slot }
        } else if (m ~ /^mov/ && n == 2) {
            if (is_memory(dst)) {
                if (is_immediate(src)) store(k, dst, "const", number(src))
                else if (is_register(src)) store_reg(k, dst, reg_name(src))
                else store(k, dst, "other", 0)
            } else if (is_register(dst)) {
                r = reg_name(dst)
                if (is_immediate(src)) { forget(r); reg_const[r] = number(src) }
                else if (is_memory(src)) { forget(r); reg_slot[r] = slot(src, note[k]); reg_plus[r] = 0 }
                else if (reg_name(src) != r) copy_reg(r, reg_name(src), 0)
            }
        } else if (m ~ /^lea/ && n == 2) {
            r = reg_name(dst)
            if (src ~ /^-?(0x[0-9a-f]+)?\(%[a-z0-9]+\)$/ && src !~ /%rip/) {
                offset = src; sub(/\(.*/, "", offset)
                base = src; sub(/^[^(]*\(/, "", base); sub(/\)$/, "", base)
                copy_reg(r, reg_name(base), offset == "" ? 0 : number(offset))
            } else forget(r)
        } else {
            flags = ""
            if (m ~ /^(add|sub)/ && n == 2 && is_immediate(src)) add_to(k, dst, (m ~ /^sub/ ? -1 : 1) * number(src))
            else if (m ~ /^(inc|dec)/ && n == 1) add_to(k, dst, m ~ /^dec/ ? -1 : 1)
            else if (m ~ /^xor/ && n == 2 && src == dst && is_register(dst)) { r = reg_name(dst); forget(r); reg_const[r] = 0 }
            else if (n == 0 || (n == 1 && m ~ /^(i?mul|i?div)/)) forget_all()
            else if (is_register(dst)) forget(reg_name(dst))
            else if (is_memory(dst) && m !~ /^pop/) store(k, dst, "other", 0)
        }
    }
}
# The pass limit a branch on "value cc limit" sets when taking it keeps the loop going
# (keep) or leaves it: N when the loop then runs while the value is below N, or "" when it
# runs on some other condition. The pass index counts up by 1 from 0, so "!= N" is "< N".
function loop_limit(cc, limit, keep,    below, n) {
    if (sub(/^!/, "", cc)) keep = !keep
    if (cc ~ /^(l|b|c|nge|nae)$/) { below = 1; n = limit }
    else if (cc ~ /^(le|be|ng|na)$/) { below = 1; n = limit + 1 }
    else if (cc ~ /^(g|a|nle|nbe)$/) { below = 0; n = limit + 1 }
    else if (cc ~ /^(ge|ae|nl|nb|nc)$/) { below = 0; n = limit }
    else if (cc ~ /^(ne|nz)$/) { below = 1; n = limit }
    else if (cc ~ /^(e|z)$/) { below = 0; n = limit }
    else return ""
    return below == keep ? n : ""
}

function first_index(a) { for (j = 1; j <= count; j++) if (addr[j] >= a) return j; return 0 }
function size_of(arr,    k, n) { n = 0; for (k in arr) n++; return n }

END {
    if (failed) exit 1
    if (count == 0) fail("no main routine in the disassembly")
    follow_values()

    if (alarm_calls != 1) fail("main calls alarm " alarm_calls " times instead of once")
    if (alarm_seconds == "?") fail("the alarm is set for a number of seconds that is not a constant")
    if (alarm_seconds != 5) fail(sprintf("the alarm is set for %d seconds, not 5", alarm_seconds))

    # The inner loop: the smallest backward branch whose body holds an imul.
    inner_from = 0; inner_to = 0
    for (i = 1; i <= count; i++) {
        if (target_addr[i] < 0 || target_addr[i] > addr[i]) continue
        from = first_index(target_addr[i])
        has_imul = 0
        for (k = from; k <= i; k++) if (mnem[k] ~ /^imul/) has_imul = 1
        if (!has_imul) continue
        if (inner_to == 0 || i - from < inner_to - inner_from) { inner_from = from; inner_to = i }
    }
    if (inner_to == 0) fail("no loop with an imul in main: the multiplication is gone")

    split("", in_reads); split("", in_writes)
    imuls = 0
    for (k = inner_from; k <= inner_to; k++) {
        if (mnem[k] ~ /^call/) fail("the inner loop calls " ops[k])
        if (mnem[k] ~ /^imul/) {
            imuls++
            if (mnem[k] ~ /q$/ || ops[k] ~ /%r[a-z0-9]+$/) fail("the multiplication is not 32-bit: " mnem[k] " " ops[k])
        }
        classify(k, in_reads, in_writes)
    }
    if (imuls != 1) fail("the inner loop holds " imuls " multiplications instead of 1 per pass")

    # The pass index: the slot that the branch of the inner loop compares with a constant.
    pass = ""
    for (k = inner_from; k <= inner_to; k++) {
        if (!(k in branch_cc)) continue
        if (branch_slot[k] == "") fail("the inner loop branches on a value it did not load from memory")
        if (pass != "" && branch_slot[k] != pass) fail("the inner loop branches on both " pass " and " branch_slot[k])
        pass = branch_slot[k]
    }
    if (pass == "") fail("the inner loop does not compare its pass index with the limit: passes were merged")
    steps = 0
    for (k = inner_from; k <= inner_to; k++) {
        if (stored_slot[k] != pass) continue
        steps++
        if (stored_kind[k] != "step") fail("the pass index is not stored as its own value plus 1")
        if (stored_value[k] != 1) fail(sprintf("the pass index goes up by %d per pass instead of 1", stored_value[k]))
    }
    if (steps != 1) fail("the pass index is stored " steps " times per pass instead of once")
    if (size_of(in_reads) < 3) fail("the inner loop reads " size_of(in_reads) " memory slots, not the 2 working values and the pass index")
    if (size_of(in_writes) < 2) fail("the inner loop writes " size_of(in_writes) " memory slots, not the product and the pass index")
    for (s in in_writes) if (!(s in in_reads)) fail("the inner loop writes " s " without reading it")

    # The outer loop: a backward branch that encloses the inner one.
    outer_from = 0; outer_to = 0
    for (i = inner_to + 1; i <= count; i++) {
        if (target_addr[i] < 0 || target_addr[i] > addr[inner_from]) continue
        outer_from = first_index(target_addr[i]); outer_to = i
        break
    }
    if (outer_to == 0) fail("no loop around the inner loop")
    split("", out_reads); split("", out_writes)
    counter = ""; reset = 0
    for (k = outer_from; k <= outer_to; k++) {
        if (mnem[k] ~ /^call/) fail("the cycle loop calls " ops[k])
        # Every branch on the pass index, the entry test included, must hold it to 1000.
        if (k in branch_cc && branch_slot[k] == pass) {
            keep = target_addr[k] >= addr[inner_from] && target_addr[k] <= addr[inner_to]
            passes = loop_limit(branch_cc[k], branch_limit[k], keep)
            if (passes == "") fail(sprintf("the pass index is tested with j%s against %d, which does not count passes", branch_cc[k], branch_limit[k]))
            if (passes != 1000) fail(sprintf("the inner loop runs %d passes per cycle instead of 1000", passes))
        }
        if (k >= inner_from && k <= inner_to) continue
        split("", r); split("", w)
        classify(k, r, w)
        for (s in r) out_reads[s] = 1
        for (s in w) out_writes[s] = 1
        if (stored_slot[k] == pass && stored_kind[k] == "const" && stored_value[k] == 0) reset = 1
        if (symbol[k] ~ /loop_count/) counter = slot("(%rip)", note[k])
    }
    if (!reset) fail("the pass index is not set to 0 in memory before each cycle")
    if (counter == "") fail("loop_count is not touched in the cycle loop")
    if (!(counter in out_reads) || !(counter in out_writes)) fail("loop_count is not read and written back in memory every cycle")

    printf "loop check passed: alarm in 5 seconds; inner loop of %d instructions runs 1000 passes, reads %d and writes %d memory slots\n", inner_to - inner_from + 1, size_of(in_reads), size_of(in_writes)
}
' "$listing"
