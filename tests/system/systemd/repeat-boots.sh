#!/bin/bash
# Boots each case of the systemd test N times and reports every boot whose
# checks came out otherwise than in most of that case's boots, and the
# times of each "before" check: when the card's unit became active and when
# systemd-networkd first took each link, with the least margin seen.
#
# Usage: tests/system/systemd/repeat-boots.sh [-n N] [BUILD_DIR [CASE...]]
#   -n N  boots per case (default 10)
# Exits 0 when every boot of a case gave the same checks and all passed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
boots=10
if [ "${1:-}" = -n ]; then
  boots=$2
  shift 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/wantest-repeat.XXXXXX")
trap 'rm -rf "$work"' EXIT
records=()
for ((i = 1; i <= boots; i++)); do
  echo "repeat-boots: round $i of $boots" >&2
  "$here/run.sh" "$@" >"$work/$i" 2>"$work/$i.log" || true
  records+=("$work/$i")
done

status=0
awk -v boots="$boots" '
  { boot = FILENAME; sub(/.*\//, "", boot) }
  /^(PASS|FAIL) / {
    split($2, c, ":")
    name = c[1]
    outcome[name, boot] = outcome[name, boot] $0 "\n"
    names[name] = 1
    if ($1 == "FAIL") failed = 1
  }
  /^FAIL [^ ]+: qemu/ { failed = 1 }
  /^time / {
    # time CASE: UNIT active at T s, networkd took LINK at T s
    key = $2 " " $3 " " $10
    seen[key]++
    # -1: the unit never became active, or networkd never took the link.
    if ($6 < 0 || $12 < 0) { never[key]++; next }
    margin = $12 - $6
    if (!(key in least) || margin < least[key]) least[key] = margin
    if (!(key in most) || margin > most[key]) most[key] = margin
  }
  END {
    for (name in names) {
      delete count
      for (b = 1; b <= boots; b++) count[outcome[name, b]]++
      usual = ""
      for (o in count) if (usual == "" || count[o] > count[usual]) usual = o
      for (b = 1; b <= boots; b++)
        if (outcome[name, b] != usual) {
          differ = 1
          printf "boot %d of %s differs:\n%s", b, name, outcome[name, b]
        }
    }
    for (key in seen) {
      if (key in least)
        printf "margin %s: networkd %.3f to %.3f s after the unit", key, least[key], most[key]
      else
        printf "margin %s: none", key
      printf " (%d boots%s)\n", seen[key], never[key] ? ", " never[key] " without the unit or the link" : ""
    }
    printf "%d boots per case: %s\n", boots, differ ? "some differ" : "all alike"
    exit differ || failed
  }' "${records[@]}" || status=$?
exit "$status"
