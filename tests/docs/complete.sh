#!/bin/bash
# complete.sh COMPLETION_FILE LINE: completes the last word of the partial command line
# LINE the way bash does on a tab, with the function that COMPLETION_FILE registers for
# the line's command, and prints the candidates one per line. A LINE that ends with a
# blank completes a new, empty word.
set -euo pipefail

completion_file=$1
line=$2

# shellcheck source=/dev/null
source "$completion_file"
read -ra COMP_WORDS <<<"$line"
if [[ -z $line || $line == *" " ]]; then
    COMP_WORDS+=("")
fi
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}

# The function that the completion file registered for this command: complete -p
# prints "complete -F FUNCTION COMMAND".
spec=$(complete -p "${COMP_WORDS[0]}")
[[ $spec =~ -F\ ([^ ]+) ]] || {
    echo "no completion function registered for ${COMP_WORDS[0]}: $spec" >&2
    exit 2
}
COMPREPLY=()
"${BASH_REMATCH[1]}" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
if ((${#COMPREPLY[@]} > 0)); then
    printf '%s\n' "${COMPREPLY[@]}"
fi
