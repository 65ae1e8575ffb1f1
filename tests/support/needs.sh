# shellcheck shell=sh
# What a test script needs of this machine, sourced by it. Each function ends the test as
# skipped (status 77, which ctest is told to read so) with a one-line reason when the
# machine does not have it: the test suite installs nothing itself (run-tests does).

# needs_tools TOOL...: each TOOL is a command on the PATH.
needs_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
    done
}

# needs_file FILE REASON: FILE exists.
needs_file() {
    [ -e "$1" ] || skip "$2"
}

# needs_writable BUILD_DIR: an install from BUILD_DIR can write its manifest there.
needs_writable() {
    [ -w "$1" ] || skip "cannot write $1, where an install writes its manifest"
}

# needs_native PROGRAM TOOL: PROGRAM is built for this machine, so that TOOL (strace,
# valgrind, hardening-check, the real kernel) sees it and not an emulator running it.
needs_native() {
    is_native "$1" ||
        skip "$(basename "$1") is built for another machine: $2 cannot hold for it under an emulator"
}

# is_native PROGRAM: PROGRAM is an ELF file of this machine's class, byte order and machine.
is_native() {
    [ "$(elf_machine "$1")" = "$(elf_machine /bin/sh)" ]
}

# elf_machine FILE: the bytes of FILE's ELF header that tell its class, byte order and machine.
elf_machine() {
    od -An -tx1 -j4 -N2 "$1" && od -An -tx1 -j18 -N2 "$1"
}

skip() {
    echo "SKIP: $*"
    exit 77
}
