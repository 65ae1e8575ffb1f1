#!/bin/bash
# install_test.sh BUILD_DIR: installs the build into a staging directory (DESTDIR) under
# two prefixes and checks that exactly the shipped files land where they belong, with
# the right modes, and that the installed manuals are the compressed source pages.
# Exit status 77 (skipped) when the build directory cannot be written.
set -euo pipefail

build_dir=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/support/needs.sh
. "$source_dir/tests/support/needs.sh"
needs_writable "$build_dir"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

failed=0
installs=()
fail() {
    echo "FAIL: $*"
    failed=1
}

prefixes=(/usr /opt/wantools)
# Both at once, as two installs from one build may run (a package's and a DESTDIR one):
# each must get the files written for its own prefix.
for prefix in "${prefixes[@]}"; do
    dest=$stage/${prefix//\//_}
    DESTDIR=$dest cmake --install "$build_dir" --prefix "$prefix" >"$dest.log" 2>&1 &
    installs+=("$!")
done
for i in "${!prefixes[@]}"; do
    prefix=${prefixes[$i]}
    dest=$stage/${prefix//\//_}
    wait "${installs[$i]}" || {
        cat "$dest.log"
        fail "cmake --install --prefix $prefix failed"
        continue
    }
    root=$dest$prefix
    expected="\
755 sbin/wanmode
755 sbin/chanprobe
755 bin/loopcount
755 libexec/wantools/read-conf
755 libexec/wantools/ifupdown-hook
755 libexec/wantools/unit
644 libexec/wantools/hook-lib.sh
644 share/man/man8/wanmode.8.gz
644 share/man/man8/chanprobe.8.gz
644 share/man/man1/loopcount.1.gz
644 share/man/man5/wanmode-interfaces.5.gz
644 lib/systemd/system/wanmode@.service
644 lib/udev/rules.d/81-wanmode.rules
755 /etc/network/if-pre-up.d/wanmode
644 share/bash-completion/completions/wanmode
644 share/wantools/words
644 share/doc/wantools/copyright
644 share/doc/wantools/changelog.gz"
    actual=$(cd "$dest" && find . -type f -printf '%m %P\n')
    # Paths that begin with / are where they are whatever the prefix: ifupdown's hook.
    want=$(while read -r mode path; do
        if [[ $path == /* ]]; then echo "$mode ${path#/}"; else echo "$mode ${prefix#/}/$path"; fi
    done <<<"$expected")
    if [[ $(sort <<<"$actual") != $(sort <<<"$want") ]]; then
        fail "prefix $prefix: installed files differ from the expected ones:"
        diff <(sort <<<"$want") <(sort <<<"$actual") || true
        continue
    fi
    for page in wanmode.8 chanprobe.8 loopcount.1 wanmode-interfaces.5; do
        section=${page##*.}
        gzip -dc "$root/share/man/man$section/$page.gz" | cmp -s - "$source_dir/man/$page" ||
            fail "prefix $prefix: $page.gz is not the source page"
    done
    [[ $(readlink "$dest/etc/network/if-post-down.d/wanmode") == ../if-pre-up.d/wanmode ]] ||
        fail "prefix $prefix: if-post-down.d/wanmode is no link to the hook in if-pre-up.d"
    # The hook and the completion read the words file where it is installed.
    words=$prefix/share/wantools/words
    cmp -s "$root/share/wantools/words" "$build_dir/share/wantools/words" ||
        fail "prefix $prefix: the words file is not the build's"
    sed "s|@WANTOOLS_WORDS@|$words|" "$source_dir/completion/wanmode" |
        cmp -s "$root/share/bash-completion/completions/wanmode" - ||
        fail "prefix $prefix: the completion file is not the source one, reading $words"
    grep -qx "words_file=$words" "$root/libexec/wantools/hook-lib.sh" ||
        fail "prefix $prefix: the hook does not read $words"
    # The conffile hands on to the hook of the install, the unit runs the install's own
    # program, and both of those source the install's functions.
    libexec=$prefix/libexec/wantools
    grep -qx "hook=$libexec/ifupdown-hook" "$dest/etc/network/if-pre-up.d/wanmode" ||
        fail "prefix $prefix: the conffile does not hand on to $libexec/ifupdown-hook"
    for program in ifupdown-hook unit; do
        grep -qx "\. $libexec/hook-lib.sh" "$root/libexec/wantools/$program" ||
            fail "prefix $prefix: $program does not source $libexec/hook-lib.sh"
    done
    for action in Start Stop Reload; do
        grep -qx "Exec$action=$libexec/unit ${action,,} /etc/wantools %I" \
            "$root/lib/systemd/system/wanmode@.service" ||
            fail "prefix $prefix: wanmode@.service does not run $libexec/unit in Exec$action"
    done
    # A cross build's programs are another machine's; the native build runs its own.
    is_native "$root/sbin/wanmode" || continue
    "$root/sbin/wanmode" 2>&1 | head -1 | grep -q '^wanmode version ' ||
        fail "prefix $prefix: the installed wanmode does not run"
    "$root/libexec/wantools/read-conf" --version | head -1 | grep -q '^read-conf (wantools) ' ||
        fail "prefix $prefix: the installed read-conf does not run"
done

if ((failed)); then
    exit 1
fi
echo "install layout as expected under /usr and /opt/wantools"
