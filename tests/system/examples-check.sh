#!/bin/bash
# Runs every example of the Markdown documents (the README first) and the
# manuals, as written, in the sandbox's VM, in order, and checks that each
# ran: examples.awk says what an example is, vm/run-examples how it runs. The
# ports are fresh at the start of each document and of each "## " section of
# a Markdown document.
#
# Usage: tests/system/examples-check.sh [BUILD_DIR]
#   BUILD_DIR  the CMake build directory whose bin/ holds the programs
#              (default: build, as ./sandbox builds it). Build the tree first.
# Prints each example that failed, with why, what the document shows and
# what it wrote, and ends with a line "examples: passed: ..." or
# "examples: FAILED: N example(s) ..."; exits 0 only when every one ran.
# WANTOOLS_SYSTEM_KEEP=1 keeps the work directory (the examples as read, what
# each did, the VM's console) and prints where it is.
set -uo pipefail

system_dir=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$system_dir/../.." && pwd)
build=${1:-$repo/build}
# The VM's time, and each example's (then SIGINT, as from the ^C that ends a
# watch): loopcount takes 5 s, the rest far less.
vm_limit=300
example_limit=10

# shellcheck source-path=SCRIPTDIR source=common.sh
. "$system_dir/common.sh"
need_programs examples-check.sh "$build/bin"

work=$(mktemp -d "${TMPDIR:-/tmp}/wantest-examples.XXXXXX")
trap 'remove_work examples-check.sh "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
examples=$work/examples
ran=$work/ran
mkdir -p "$examples" "$ran"
echo "$example_limit" >"$examples/limit"

# The Markdown documents whose examples run, the README first.
documents=(README.md HACKING.md tests/README.md bench/README.md)

# The examples, read from the documents in order, then from each manual.
read_examples() {
  local next=1 document manual
  for document in "${documents[@]}"; do
    next=$(awk -f "$system_dir/examples.awk" -v out="$examples" -v doc="$document" \
      -v first="$next" "$repo/$document") || return 1
  done
  for manual in "$repo"/man/*.[1-8]; do
    next=$(awk -f "$system_dir/mdoc-displays.awk" "$manual" | mandoc -T markdown |
      awk -f "$system_dir/examples.awk" -v out="$examples" -v doc="man/${manual##*/}" \
        -v first="$next" -v manual=1) || return 1
  done
}

# Why example N failed, from what it did in the VM; nothing when it did not.
# It fails when it cannot be run, writes on standard error a line that the
# example does not show, is killed, does not end with status 0 on the SIGINT
# once its time is up, or exits non-zero where the example shows none of the
# lines it wrote (a refusal shows its message; a status that is an answer,
# its output).
why_failed() {
  local n=$1 status
  status=$(cat "$ran/$n.status")
  grep -v '^$' "$examples/$n.shown" >"$work/shown"
  if [ -e "$ran/$n.timed-out" ]; then
    [ "$status" -eq 0 ] ||
      echo "did not end within $example_limit s, and exited with status $status on SIGINT (^C)"
  elif [ "$status" -eq 126 ] || [ "$status" -eq 127 ]; then
    echo "cannot be run (status $status)"
  elif grep -qvxF -f "$examples/$n.shown" "$ran/$n.err"; then
    echo "wrote on standard error what the example does not show (status $status)"
  elif [ "$status" -gt 128 ]; then
    echo "was killed by signal $((status - 128))"
  elif [ "$status" -ne 0 ] && ! cat "$ran/$n.out" "$ran/$n.err" | grep -qxF -f "$work/shown"; then
    echo "exited with status $status, and the example shows none of what it wrote"
  fi
}

# Reports example N, which failed for the reason $2.
failures=0
example_failed() {
  local n=$1 prompt='# '
  [ "$(cat "$examples/$n.as")" = root ] || prompt='$ '
  echo "examples: $(cat "$examples/$n.where"): an example $2"
  echo "--- the example:"
  sed "1s/^/$prompt/" "$examples/$n.command"
  cat "$examples/$n.shown"
  echo "--- what it wrote on standard output:"
  cat "$ran/$n.out" 2>/dev/null
  echo "--- on standard error:"
  cat "$ran/$n.err" 2>/dev/null
  echo "---"
  failures=$((failures + 1))
}

"$repo/tools/ensure-packages.sh" mandoc
if ! read_examples 2>"$work/read.err"; then
  echo "examples: the examples cannot be read:"
  cat "$work/read.err"
  echo "examples: FAILED: 1 example(s) cannot be read"
  exit 1
fi
count=$(find "$examples" -name '*.command' | wc -l)

system_setup
build_modules
"$system_dir/build-initramfs.sh" "$kernel_dir" "$module_dir" "$build/bin" \
  "$work/initrd" "$examples"
vm_command examples "$work/initrd"
: >"$work/results"
timeout --kill-after=5 "$vm_limit" "${vm_cmd[@]}" \
  -serial "file:$work/console" -serial "file:$work/results" \
  </dev/null >"$work/qemu.log" 2>&1
vm_status=$?

# Each example's status, output and standard error, as files of its own.
awk -v dir="$ran" '
  /^@@example / { n = $2; next }
  /^@@status / { print $2 >(dir "/" n ".status"); next }
  /^@@timed-out$/ { printf "" >(dir "/" n ".timed-out"); next }
  /^@@out$/ { file = dir "/" n ".out"; printf "" >file; next }
  /^@@err$/ { file = dir "/" n ".err"; printf "" >file; next }
  /^@@end$/ { file = ""; next }
  /^@@unfresh / { print >(dir "/unfresh"); next }
  /^@@done$/ { printf "" >(dir "/done"); next }
  file != "" && /^\|/ { print substr($0, 2) >file }
' "$work/results"

if [ ! -e "$ran/done" ]; then
  echo "examples: the VM stopped before the last example (qemu's status $vm_status)"
  echo "--- qemu and the VM's console (last lines):"
  tail -n 30 "$work/qemu.log" "$work/console" | tr -d '\r'
  echo "---"
fi
if [ -e "$ran/unfresh" ]; then
  echo "examples: the ports could not be made fresh before an example:"
  cat "$ran/unfresh"
  failures=$((failures + 1))
fi
not_run=0
for command in "$examples"/*.command; do
  n=${command##*/}
  n=${n%.command}
  if [ ! -f "$ran/$n.status" ]; then
    # The first one may be what stopped the VM; the rest only follow it.
    [ "$not_run" -gt 0 ] || example_failed "$n" "did not end: the VM stopped in it or before it"
    not_run=$((not_run + 1))
    continue
  fi
  why=$(why_failed "$n")
  [ -z "$why" ] || example_failed "$n" "$why"
done
[ "$not_run" -le 1 ] || echo "examples: $((not_run - 1)) more example(s) after it did not run"

if [ "$failures" -ne 0 ]; then
  echo "examples: FAILED: $failures example(s) of $count did not run as written"
  exit 1
fi
echo "examples: passed: the $count examples of the documents and the manuals ran as written"
