#!/bin/bash
# package_check.sh BUILD_DIR: builds the Debian package of a built tree with CPack and checks it:
#   - lintian reports no error and no warning (informational tags are shown only);
#   - hardening-check passes on the programs as the package installs them;
#   - the manuals are clean for mandoc and groff;
#   - the package holds the same files as a DESTDIR install of the build, and
#     bash-completion loads the completion from where the package puts it;
#   - every file under /etc is a conffile, and systemd-analyze verify finds nothing to say
#     about the unit (udev_rule_test.sh checks the rule that pulls it in).
# Exit status 77 (skipped) when a tool it uses is missing (run-tests installs them all) or
# the build directory cannot be written (an install writes its manifest there).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(realpath "$1")
# shellcheck source=tests/support/needs.sh
. "$source_dir/tests/support/needs.sh"
# dpkg-deb and dpkg-shlibdeps for the package and its dependencies, readelf for the compiler
# flags, bash-completion to load the completion, systemd-analyze for the unit.
needs_tools cpack dpkg-deb dpkg-shlibdeps readelf lintian hardening-check mandoc man groff \
    systemd-analyze
needs_file /usr/share/bash-completion/bash_completion "bash-completion is not installed"
needs_writable "$build_dir"
needs_native "$build_dir/bin/wanmode" "hardening-check, which asks for this machine's hardening,"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# ---- Build the package ----------------------------------------------------------------------
(cd "$build_dir" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    echo "FAIL: cpack did not build the package" >&2
    exit 1
}
deb=$(find "$work/package" -maxdepth 1 -name 'wantools_*.deb')
[[ -n $deb ]] || {
    echo "FAIL: cpack made no wantools_*.deb" >&2
    exit 1
}
echo "package: $(basename "$deb")"
dpkg-deb --info "$deb" | sed -n '/^ Package:/,$p'

# ---- lintian --------------------------------------------------------------------------------
# Errors and warnings fail; informational and pedantic tags are shown for the record.
lintian_status=0
tags=$(lintian --fail-on error,warning --info --pedantic "$deb" 2>&1) || lintian_status=$?
tags=$(grep -v '^running with root privileges is not recommended!$' <<<"$tags" || true)
echo "lintian: ${tags:-no tags}"
((lintian_status == 0)) || fail "lintian reports errors or warnings (status $lintian_status)"

# ---- hardening-check on the installed programs ----------------------------------------------
dpkg-deb --extract "$deb" "$work/root"
# Two checks are relaxed, and each is made up for by the compiler flags that the build's
# debug information records for every compiled file:
#  - Control flow protection: hardening-check asks for the IBT/SHSTK property note, which
#    the linker sets only when every object carries it, and Debian's C start files do
#    not (its own programs fail this check too). The flag is -fcf-protection.
#  - Stack protector for chanprobe and loopcount: their only function with data on the
#    stack is main, which never returns (it ends in exit or loops until the alarm), so
#    the compiler has no return on which to check a canary and the program needs no
#    __stack_chk_fail. The flag is -fstack-protector-strong.
for program in usr/sbin/wanmode usr/sbin/chanprobe usr/bin/loopcount \
    usr/libexec/wantools/read-conf; do
    options=(--nocfprotection)
    case $program in
        */chanprobe | */loopcount) options+=(--nostackprotector) ;;
    esac
    hardening-check "${options[@]}" "$work/root/$program" || fail "hardening-check: $program"

    built=$build_dir/bin/${program##*/}
    producers=$(readelf --debug-dump=info "$built" 2>/dev/null | grep 'DW_AT_producer.*GNU C' || true)
    if [[ -z $producers ]]; then
        echo "note: $built has no debug information; its compiler flags are not checked"
        continue
    fi
    while IFS= read -r producer; do
        for flag in -fstack-protector-strong -fcf-protection; do
            [[ $producer == *" $flag"* ]] || fail "$built: a file was compiled without $flag"
        done
    done <<<"$producers"
done
file_info=$(readelf -S "$work/root/usr/sbin/wanmode")
[[ $file_info != *.debug_info* && $file_info != *.symtab* ]] ||
    fail "the packaged programs are not stripped"

# ---- The manuals as the package ships them: mandoc and groff find nothing to say -------------
bash "$source_dir/tests/docs/mandoc_lint.sh" "$source_dir/man" || fail "the manual pages are not clean"

# ---- The package against a DESTDIR install --------------------------------------------------
DESTDIR=$work/install cmake --install "$build_dir" --prefix /usr >/dev/null
packaged=$(cd "$work/root" && find . \( -type f -o -type l \) | sort)
installed=$(cd "$work/install" && find . \( -type f -o -type l \) | sort)
if [[ $packaged != "$installed" ]]; then
    fail "the package's files differ from a DESTDIR install's:"
    diff <(echo "$installed") <(echo "$packaged") || true
fi
# bash-completion finds the completion where the package puts it, by the command's name.
loaded=$(XDG_DATA_DIRS=$work/root/usr/share bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion wanmode && complete -p wanmode' 2>&1) || true
[[ $loaded == "complete -F _wanmode wanmode" ]] ||
    fail "bash-completion does not load the packaged completion: $loaded"

# ---- Settings at boot: conffiles and the unit ----------------------------------------------
conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null | sort || true)
etc_files=$(cd "$work/root" && find etc -type f | sed 's|^|/|' | sort)
[[ -n $etc_files && $conffiles == "$etc_files" ]] ||
    fail "the conffiles (${conffiles:-none}) are not the files under /etc (${etc_files:-none})"
[[ $(readlink "$work/root/etc/network/if-post-down.d/wanmode") == ../if-pre-up.d/wanmode ]] ||
    fail "/etc/network/if-post-down.d/wanmode is no link to the hook in if-pre-up.d"

# systemd-analyze looks for the unit's programs and manuals under the root it is given: the
# package's files.
unit_root=$work/unit-root
cp -a "$work/root" "$unit_root"
verified=$(MANPATH=$unit_root/usr/share/man systemd-analyze --root="$unit_root" verify \
    wanmode@hdlc0.service 2>&1) || fail "systemd-analyze verify fails on wanmode@.service"
[[ -z $verified ]] || fail "systemd-analyze verify on wanmode@.service: $verified"

echo "files:"
while read -r file; do echo "  ${file#.}"; done <<<"$packaged"

if ((failed)); then
    echo "package check FAILED"
    exit 1
fi
echo "package check passed: $(basename "$deb")"
