#!/usr/bin/env bash
# The bounded fuzz run of CI: about a minute of tools/fuzz-long.sh, starting afresh from
# the seed corpus of fuzz/corpus, with its corpus and artifacts in build-fuzz.
#
#   tools/fuzz-short.sh [SECONDS]     (default 60)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
work=$PWD/build-fuzz/short
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
exec tools/fuzz-long.sh -l fuzz-short -c "$work/corpus" -a "$work/artifacts" "${1:-60}"
