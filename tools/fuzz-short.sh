#!/usr/bin/env bash
# The bounded fuzz run of CI: about a minute of tools/fuzz-long.sh on wanmode and some
# seconds on read-conf, each starting afresh from its seeds (fuzz/corpus,
# fuzz/read_conf_corpus), with the corpora and artifacts in build-fuzz.
#
#   tools/fuzz-short.sh [SECONDS [READ_CONF_SECONDS]]     (default 60 and 20)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
work=$PWD/build-fuzz/short
rm -rf "$work"
failed=()
for target in wanmode read-conf; do
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  option=()
  seconds=${1:-60}
  if [ "$target" = read-conf ]; then
    option=(-t read-conf)
    seconds=${2:-20}
  fi
  tools/fuzz-long.sh "${option[@]}" -l "fuzz-short $target" -c "$work/$target/corpus" \
    -a "$work/$target/artifacts" "$seconds" || failed+=("$target")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz-short: FAILED: ${failed[*]} (see the lines above)"
  exit 1
fi
echo "fuzz-short: passed: wanmode and read-conf, nothing found (the lines above)"
