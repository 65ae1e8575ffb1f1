#!/usr/bin/env bash
# Fails unless each program given imports no allocation function and needs no shared
# library but the C library:
#   - no undefined dynamic symbol that allocates or frees heap memory: the malloc family,
#     the functions that hand back memory from it (strdup, asprintf, getline, ...), and the
#     C++ operators new and delete in all their forms;
#   - no NEEDED entry other than libc.so.6 (and the dynamic loader), and that one present: a static program carries
#     its own copy of the C library, allocator included, and imports nothing to look at.
# What the C library does inside with its own heap is not visible here; the valgrind runs
# of tests/heap watch that.
#
#   check_imports.sh [--standard-library] PROGRAM...
#
# With --standard-library, for read-conf, which runs once a boot: the heap and
# libstdc++.so.6 are allowed, and any other library is not.
#
# Exit status: 0 when every program passes, 1 when one does not, 2 when the check cannot run,
# 77 (skipped) when binutils is missing.
set -euo pipefail

die() {
    echo "check_imports: $*" >&2
    exit 2
}

standard_library=0
if [ "${1-}" = --standard-library ]; then
    standard_library=1
    shift
fi
[ $# -ge 1 ] || die "usage: check_imports.sh [--standard-library] PROGRAM..."
for tool in nm readelf; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "SKIP: $tool is not installed (binutils)"
        exit 77
    }
done

# Whole symbol names, version suffix removed.
allocator='^(malloc|calloc|realloc|reallocarray|free|cfree|posix_memalign|aligned_alloc'
allocator+='|memalign|valloc|pvalloc|__libc_(malloc|calloc|realloc|free|memalign)'
allocator+='|_*(strdup|strndup|wcsdup|wcsndup)|_*v?asprintf(_chk)?|getline|_*getdelim'
allocator+='|open_memstream|open_wmemstream|canonicalize_file_name|get_current_dir_name'
allocator+='|__cxa_allocate_exception|__cxa_allocate_dependent_exception'
allocator+='|_Zn[wa].*|_Zd[la].*)$'

failed=0
for program in "$@"; do
    [ -f "$program" ] || die "no program at $program"
    name=$(basename "$program")
    imports=$(nm -D --undefined-only "$program" | awk '{ sub(/@.*/, "", $NF); print $NF }' |
        LC_ALL=C sort -u) || die "nm cannot read $program"
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | LC_ALL=C sort) ||
        die "readelf cannot read $program"
    bad=0
    while read -r symbol; do
        [ -n "$symbol" ] || continue
        echo "check_imports: $name imports $symbol (an allocation function)"
        bad=1
    done < <([ $standard_library -eq 1 ] || grep -E "$allocator" <<<"$imports" || true)
    while read -r library; do
        if [ -z "$library" ] || [ "$library" = libc.so.6 ]; then
            continue
        fi
        # The dynamic loader, part of the C library, which ARM's programs name for the stack
        # protector's guard that it holds.
        [[ $library =~ ^ld[-.[:alnum:]_]*\.so\.[0-9]+$ ]] && continue
        [ $standard_library -eq 1 ] && [ "$library" = libstdc++.so.6 ] && continue
        echo "check_imports: $name needs $library (only libc.so.6 is allowed)"
        bad=1
    done <<<"$needed"
    if ! grep -qx libc.so.6 <<<"$needed"; then
        echo "check_imports: $name needs no libc.so.6: a static program, its imports say nothing"
        bad=1
    fi
    if [ $bad -eq 0 ] && [ $standard_library -eq 1 ]; then
        echo "check_imports: $name needs libc.so.6 and at most libstdc++.so.6"
    elif [ $bad -eq 0 ]; then
        echo "check_imports: $name imports no allocation function and needs libc.so.6 alone"
    else
        failed=1
    fi
done
exit $failed
