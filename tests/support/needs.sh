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

skip() {
    echo "SKIP: $*"
    exit 77
}
