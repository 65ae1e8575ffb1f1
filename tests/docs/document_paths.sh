#!/bin/bash
# document_paths.sh SOURCE_DIR: every place of the tree that the Markdown documents name
# must be there, so that a file moved or renamed without its documents fails here rather
# than leaving a reader to look for it. Read are the top folder's *.md and each folder's
# README.md; named are
#   - each word in backquotes that begins with a folder of the tree (or ./), such as
#     `wanmode/keywords.h` or `tests/system/run.sh build`, leaving out words that hold a
#     placeholder in capitals (`build/logs/STAGE.log`, `man/NAME.N:LINE`), a pattern or a
#     variable;
#   - each relative link, [text](../HACKING.md#building), without its anchor.
# Prints each one that names nothing, with its document and line.
set -uo pipefail

source_dir=$1
cd "$source_dir" || exit 1
tree_folders='wanmode|common|conf|cmake|chanprobe|loopcount|tests|man|completion|fuzz|bench|tools|boot'

missing=0
for document in *.md */README.md; do
    [ -f "$document" ] || continue
    # FILE LINE WORD for each word of a backquoted span, and LINE -> TARGET for each link.
    while read -r line kind name; do
        case $kind in
            word)
                [[ $name =~ ^(\./)?($tree_folders)/ || $name =~ ^\./[^/]+$ ]] || continue
                [[ $name =~ (^|[/.])[A-Z][A-Z_]*([./:]|$) || $name =~ [*?$] ]] && continue
                name=${name%%[,;:)]*}
                name=${name#./}
                path=$name
                ;;
            link)
                [[ $name =~ ^[a-z]+: || $name == \#* ]] && continue
                name=${name%%#*}
                path=$(dirname "$document")/$name
                ;;
        esac
        if [ ! -e "$path" ]; then
            echo "$document:$line: \`$name\` names nothing in the tree"
            missing=$((missing + 1))
        fi
    done < <(awk '
        {
            text = $0
            while (match(text, /`[^`]+`/)) {
                n = split(substr(text, RSTART + 1, RLENGTH - 2), words, /[ \t]+/)
                for (i = 1; i <= n; i++)
                    if (words[i] != "")
                        print FNR, "word", words[i]
                text = substr(text, RSTART + RLENGTH)
            }
            text = $0
            while (match(text, /\]\([^) \t]+\)/)) {
                print FNR, "link", substr(text, RSTART + 2, RLENGTH - 3)
                text = substr(text, RSTART + RLENGTH)
            }
        }' "$document")
done

if [ "$missing" -ne 0 ]; then
    echo "document_paths: $missing name(s) of the documents name nothing in the tree"
    exit 1
fi
echo "document_paths: every place the documents name is in the tree"
