#!/bin/bash
# mandoc_lint.sh MAN_DIR: lints the manual pages with mandoc at its strictest level and
# formats them with groff as man(1) does, showing its warnings. Any message fails, but
# for two of mandoc's that tell about this machine rather than about the pages:
#   - "outdated mandoc.db lacks NAME(SECTION) entry": a referenced manual was found on
#     disk but not in a mandoc database, which Debian does not keep;
#   - "referenced manual not found: Xr NAME SECTION" for a manual of another package,
#     which this machine may simply not have installed. A reference to one of the pages
#     themselves must always resolve: they are linted side by side.
# Exit status 77 (skipped) when mandoc, man or groff is missing.
set -euo pipefail

man_dir=$1
pages=(wanmode.8 chanprobe.8 loopcount.1 wanmode-interfaces.5)
own_names=" wanmode chanprobe loopcount wanmode-interfaces "

for tool in mandoc man groff; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

cd "$man_dir"
status=0
messages=$(mandoc -T lint -W style "${pages[@]}" 2>&1) || status=$?
if ((status >= 5)); then # bad arguments or a system error: nothing was linted
    echo "$messages" >&2
    exit 1
fi

failed=0
while IFS= read -r line; do
    [[ -z $line ]] && continue
    [[ $line == *"outdated mandoc.db lacks "* ]] && continue
    # mandoc counts a page that is referenced more than once: "... Xr ip 8 (2 times)".
    if [[ $line =~ referenced\ manual\ not\ found:\ Xr\ ([^ ]+)\ ([^ ]+)(\ \([0-9]+\ times\))?$ ]] &&
        [[ $own_names != *" ${BASH_REMATCH[1]} "* ]]; then
        continue
    fi
    echo "$line"
    failed=1
done <<<"$messages"

for page in "${pages[@]}"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || failed=1
    if [[ -n $warnings ]]; then
        echo "$page: groff: $warnings"
        failed=1
    fi
done

if ((failed)); then
    echo "FAILED: the manual pages are not clean" >&2
    exit 1
fi
echo "manual pages clean: ${pages[*]}"
