# The calls of a trace of strace -f, one to a line, as the cases of cases.txt write them:
# the call's name, its first argument and a second one that is a constant or a number, and
# its result (an address as ADDR, a failure with its errno name).
{
    sub(/^[0-9]+ +/, "")
    name = $0; sub(/\(.*/, "", name)
    rest = substr($0, length(name) + 2)
    result = ""
    if (match(rest, / = [^=]*$/)) {
        result = substr(rest, RSTART + 3)
        sub(/ \(.*\)$/, "", result)
        if (result ~ /^0x/) result = "ADDR"
        rest = substr(rest, 1, RSTART - 1)
        sub(/ +$/, "", rest)
    }
    n = split(rest, args, /, /)
    sub(/\)$/, "", args[1])
    if (args[1] ~ /^0x/) args[1] = "ADDR"
    line = name " " args[1]
    if (n > 1) {
        sub(/\)$/, "", args[2])
        if (args[2] ~ /^[A-Z0-9_|]+$/) line = line " " args[2]
    }
    if (result != "" && result != "?") line = line " = " result
    print line
}
