# shellcheck shell=bash
# Shared by run.sh and the sandbox: preparing and booting the test VM.
# Source it from bash after setting "system_dir" to tests/system.

: "${system_dir:?must name tests/system}"

# Downloads and builds are kept here, outside the work tree, so that a
# fresh clone on the same machine finds them.
if [ -n "${WANTOOLS_SYSTEM_CACHE:-}" ]; then
  system_cache=$WANTOOLS_SYSTEM_CACHE
elif mkdir -p /var/cache/wantools-system 2>/dev/null && [ -w /var/cache/wantools-system ]; then
  system_cache=/var/cache/wantools-system
else
  system_cache=$system_dir/cache
fi

# The build's targets that the VM gets: the three programs, read-conf (for the
# unit's program) and the words of wanmode's language, which the build writes
# beside the programs' folder.
# shellcheck disable=SC2034 # used by the sandbox
vm_targets=(wanmode chanprobe loopcount read-conf wanmode_words_file)

# Exits with status 2, saying so, unless BIN_DIR holds what the VM gets (see
# vm_targets): the tree must be built first.
#   need_programs WHO BIN_DIR
need_programs() {
  local file
  for file in "$2/wanmode" "$2/chanprobe" "$2/loopcount" "$2/read-conf" \
    "$2/../share/wantools/words"; do
    if [ ! -e "$file" ]; then
      echo "$1: $file is missing: build the tree first" >&2
      exit 2
    fi
  done
}

# Removes a script's work directory, or with WANTOOLS_SYSTEM_KEEP=1 keeps it
# and says where it is: for the script's exit trap.
#   remove_work WHO DIR
remove_work() {
  if [ "${WANTOOLS_SYSTEM_KEEP:-0}" = 1 ]; then
    echo "$1: work directory kept in $2" >&2
  else
    rm -rf "$2"
  fi
}

# Runs setup.sh and sets kernel_dir and kernel_release.
system_setup() {
  kernel_dir=$("$system_dir/setup.sh")
  kernel_release=$(cat "$kernel_dir/release")
}

# Builds our modules against the headers of kernel_release, out of the
# source tree, and sets module_dir. Sources are copied only when they
# changed, so that make finds an unchanged build up to date.
build_modules() {
  local f
  module_dir=$system_cache/modules/$kernel_release
  mkdir -p "$module_dir"
  for f in "$system_dir"/modules/*; do
    cmp -s "$f" "$module_dir/${f##*/}" || cp "$f" "$module_dir/"
  done
  # The headers ship no vmlinux, so Kbuild says it skips BTF: not news.
  make -s -C "/usr/src/linux-headers-$kernel_release" M="$module_dir" modules 2>&1 |
    { grep -v '^Skipping BTF generation' || true; } >&2
  return "${PIPESTATUS[0]}"
}

# Copies a program of this machine into the VM's root, with the shared
# libraries it needs (in the same places).
#   copy_with_libraries ROOT PROGRAM DIR
# DIR is where in ROOT the program goes. A name there that is a link (BusyBox's
# applets point to /bin/busybox, absolute) is removed first: cp would write
# through it, to this machine's file.
copy_with_libraries() {
  local root=$1 program=$2 dir=$3 lib
  mkdir -p "$root$dir"
  rm -f "$root$dir/${program##*/}"
  cp "$program" "$root$dir/"
  for lib in $(ldd "$program" | grep -o '/[^ ]*'); do
    if [ ! -e "$root$lib" ]; then
      mkdir -p "$root$(dirname "$lib")"
      cp -L "$lib" "$root$lib"
    fi
  done
}

# Sets vm_cmd to the qemu command line that boots the VM.
#   vm_command MODE INITRD
# MODE is what the VM's init does: test, demo or shell. The caller adds
# the serial ports (the first is the console, the second carries the
# test results) and runs it under a time limit.
vm_command() {
  local mode=$1 initrd=$2 smp=2
  [ "$(nproc)" -ge 2 ] || smp=1
  # shellcheck disable=SC2034 # run by the caller
  vm_cmd=(qemu-system-x86_64
    -machine pc -accel tcg -cpu max -smp "$smp" -m 512M
    -nodefaults -no-user-config -display none -no-reboot
    -kernel "$kernel_dir/vmlinuz" -initrd "$initrd"
    -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off wantest=$mode")
}
