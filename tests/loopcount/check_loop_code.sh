#!/usr/bin/env bash
# Reads the machine code of loopcount's main routine and fails unless the busy loop still
# does all of its work, pass by pass:
#   inner loop  - a backward branch whose body holds a 32-bit imul, reads at least three
#                 distinct memory slots (both working values and the pass index), writes
#                 at least two of them back (the product and the pass index), compares with
#                 the pass limit and calls nothing;
#   outer loop  - a backward branch around the inner loop that stores 0 into the pass index,
#                 reads and writes loop_count in memory, and calls nothing.
# A compiler that keeps a value in a register, merges passes or drops the loop fails this.
#
#   check_loop_code.sh PROGRAM           check a built program
#   check_loop_code.sh --listing FILE    check a saved disassembly of main (objdump -d)
#
# Exit status: 0 when the loop is intact, 1 when it is not, 2 when the check cannot run.
# Only x86-64 code is understood; on another machine the check reports a skip (status 77).
set -euo pipefail

die() {
    echo "check_loop_code: $*" >&2
    exit 2
}

ensure_objdump() {
    command -v objdump >/dev/null 2>&1 ||
        "$(dirname "$0")/../../tools/ensure-packages.sh" binutils >&2 ||
        die "could not install binutils"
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
    for (k = 1; k < n; k++)
        if (is_memory(list[k])) reads[slot(list[k], note[i])] = 1
    last = list[n]
    if (!is_memory(last)) return
    if (m ~ /^(cmp|test)/) { reads[slot(last, note[i])] = 1; return }
    if (m !~ /^mov/) reads[slot(last, note[i])] = 1
    if (m ~ /^lea/ || m ~ /^nop/) return
    writes[slot(last, note[i])] = 1
}
function first_index(a) { for (j = 1; j <= count; j++) if (addr[j] >= a) return j; return 0 }
function size_of(arr,    k, n) { n = 0; for (k in arr) n++; return n }

END {
    if (failed) exit 1
    if (count == 0) fail("no main routine in the disassembly")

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
    limit = 0; imuls = 0
    for (k = inner_from; k <= inner_to; k++) {
        if (mnem[k] ~ /^call/) fail("the inner loop calls " ops[k])
        if (mnem[k] ~ /^imul/) {
            imuls++
            if (mnem[k] ~ /q$/ || ops[k] ~ /%r[a-z0-9]+$/) fail("the multiplication is not 32-bit: " mnem[k] " " ops[k])
        }
        if (ops[k] ~ /\$0x3e[78]/) limit = 1
        classify(k, in_reads, in_writes)
    }
    if (imuls != 1) fail("the inner loop holds " imuls " multiplications instead of 1 per pass")
    if (!limit) fail("the inner loop does not compare with the pass limit 999/1000: passes were merged")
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
        if (k >= inner_from && k <= inner_to) continue
        split("", r); split("", w)
        classify(k, r, w)
        for (s in r) out_reads[s] = 1
        for (s in w) {
            out_writes[s] = 1
            if (s in in_writes && ops[k] ~ /^\$0x0,/) reset = 1
        }
        if (symbol[k] ~ /loop_count/) counter = slot("(%rip)", note[k])
    }
    if (!reset) fail("the pass index is not set to 0 in memory before each cycle")
    if (counter == "") fail("loop_count is not touched in the cycle loop")
    if (!(counter in out_reads) || !(counter in out_writes)) fail("loop_count is not read and written back in memory every cycle")

    printf "loop check passed: inner loop of %d instructions reads %d and writes %d memory slots\n", inner_to - inner_from + 1, size_of(in_reads), size_of(in_writes)
}
' "$listing"
