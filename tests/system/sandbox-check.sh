#!/bin/bash
# Checks the sandbox as a new user meets it, in a copy of the tree with no
# build folder, as a fresh clone has it: ./sandbox runs the example
# session to its end; ./sandbox --shell gives a shell with no session
# before it, on ports that nothing has set, and says so: the first
# "wanmode hdlc0" there shows a fresh port; and every example of the README
# and the manuals runs there as written (examples-check.sh).
#
# Usage: tests/system/sandbox-check.sh
# Prints each problem, with the console output or the example it was found
# in, and ends with a line "sandbox: passed: ..." or "sandbox: FAILED: ...";
# exits 0 only when there is no problem.
set -uo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
system_dir=$repo/tests/system
# Each run takes well under this; a hung VM is killed then.
time_limit=150

work=$(mktemp -d "${TMPDIR:-/tmp}/wantest-sandbox-check.XXXXXX")
shell_pid=
cleanup() {
  if [ -n "$shell_pid" ]; then
    kill "$shell_pid" 2>/dev/null || true
    wait "$shell_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

problems=0
# Reports a problem with a run whose console output (without carriage returns) is $1.
problem() {
  echo "sandbox: $2"
  echo "--- the console of that run:"
  cat "$1"
  echo "---"
  problems=$((problems + 1))
}

# The tree's files as a clone of it has them, those not committed yet too, and
# nothing of its build.
fresh=$work/tree
mkdir "$fresh"
git -C "$repo" ls-files -z --cached --others --exclude-standard |
  (cd "$repo" && tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -C "$fresh" -xf -

# The example session, the first command on that tree: it builds what it needs.
demo=$work/demo
timeout --kill-after=5 "$((time_limit + 300))" "$fresh/sandbox" </dev/null 2>&1 | tr -d '\r' >"$demo"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  problem "$demo" "./sandbox exited with status $status"
elif grep -q '^init: cannot load' "$demo"; then
  problem "$demo" "./sandbox: the VM could not load a module"
elif ! grep -qxF 'hdlc0: interface v35 clock int rate 128000' "$demo"; then
  problem "$demo" "./sandbox: the example session did not set the physical layer"
elif ! tail -n 1 "$demo" | grep -q '^Run ./sandbox --shell'; then
  problem "$demo" "./sandbox: the example session did not run to its end"
else
  # What the story shows, each a line the session prints when its step worked.
  while IFS='|' read -r step line; do
    grep -qE "$line" "$demo" || problem "$demo" "./sandbox: the example session did not show $step"
  done <<'STEPS'
the ports coming up|^	link up carrier on operstate up$
a PVC under a name|^	Frame-Relay PVC: DLCI 16, master device hdlc0$
--check's answer before the change|^2$
the watch seeing the line drop|^change hdlc1: .*	link up carrier off operstate down dormant$
the watch seeing the PVC go inactive|^change branch: .*operstate down inactive$
STEPS
fi

# The shell. Keys typed before the shell reads its terminal can be lost, so
# each command is typed at a prompt, as a user would.
shell=$work/shell
mkfifo "$work/keys"
timeout --kill-after=5 "$time_limit" "$fresh/sandbox" --shell <"$work/keys" >"$shell.raw" 2>&1 &
shell_pid=$!
exec 3>"$work/keys"
# The shell's line editor turns the terminal's bracketed paste on before each
# prompt and off after each line; that is left out of what is read.
console() { tr -d '\r' <"$shell.raw" | sed 's/\x1b\[?2004[hl]//g'; }
# Waits until the console has shown N prompts and ends with one.
await_prompt() {
  local n
  for ((n = 0; n < time_limit * 10; n++)); do
    [ "$(console | grep -o 'vm# ' | wc -l)" -ge "$1" ] &&
      [ "$(console | tail -n 1)" = 'vm# ' ] && return 0
    kill -0 "$shell_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
if await_prompt 1 && printf 'wanmode hdlc0\n' >&3 && await_prompt 2; then
  printf 'poweroff\n' >&3
else
  kill "$shell_pid" 2>/dev/null
fi
exec 3>&-
status=0
wait "$shell_pid" || status=$?
shell_pid=
console >"$shell"
# The report that the first command printed: the two lines after it.
first_report=$(grep -A 2 -xF 'vm# wanmode hdlc0' "$shell" | tail -n +2)
fresh=$(printf '%s\n\t%s' 'hdlc0: interface v35 clock ext' 'no protocol set')
if [ "$status" -ne 0 ]; then
  problem "$shell" "./sandbox --shell exited with status $status"
elif [ "$(grep -c 'vm# ' "$shell")" -ne 2 ]; then
  problem "$shell" "./sandbox --shell: the console shows other commands than the two typed"
elif ! grep -qxF 'Nothing has been set on the ports: they are as the modules leave them.' "$shell"; then
  problem "$shell" "./sandbox --shell: the banner does not say what state the ports are in"
elif [ "$first_report" != "$fresh" ]; then
  problem "$shell" "./sandbox --shell: the first 'wanmode hdlc0' does not show a fresh port"
fi

# The examples of the README and the manuals, in a boot of their own.
if "$system_dir/examples-check.sh" "$repo/build" >"$work/examples-report" 2>&1; then
  examples=$(sed -n 's/^examples: passed: //p' "$work/examples-report")
else
  grep -v '^examples: FAILED: ' "$work/examples-report"
  failed=$(sed -n 's/^examples: FAILED: \([0-9]*\) .*/\1/p' "$work/examples-report")
  problems=$((problems + ${failed:-1}))
fi

if [ "$problems" -ne 0 ]; then
  echo "sandbox: FAILED: $problems problem(s)"
  exit 1
fi
echo "sandbox: passed: the example session ran to its end; --shell began on ports with nothing set;" \
  "$examples"
