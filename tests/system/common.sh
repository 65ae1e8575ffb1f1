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

# Runs setup.sh for Debian's kernel of ARCH (amd64, the default, or i386) and
# sets kernel_dir and kernel_release.
#   system_setup [ARCH]
# shellcheck disable=SC2120 # the callers of amd64 give no ARCH
system_setup() {
  kernel_dir=$("$system_dir/setup.sh" "$@")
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
  # The i386 kernel's headers are unpacked into its cache; this machine's are installed.
  local headers=$kernel_dir/headers
  [ -d "$headers" ] || headers=/usr/src/linux-headers-$kernel_release
  # The headers ship no vmlinux, so Kbuild says it skips BTF: not news.
  make -s -C "$headers" M="$module_dir" modules 2>&1 |
    { grep -v '^Skipping BTF generation' || true; } >&2
  return "${PIPESTATUS[0]}"
}

# Copies a program into the VM's root, with the shared libraries it needs:
# this machine's (in the same places), or those of USERLAND, an unpacked
# root of another architecture (i386-userland.sh), whose programs ldd cannot
# load.
#   copy_with_libraries ROOT PROGRAM DIR [USERLAND]
# DIR is where in ROOT the program goes. A name there that is a link (BusyBox's
# applets point to /bin/busybox, absolute) is removed first: cp would write
# through it, to this machine's file.
copy_with_libraries() {
  local root=$1 program=$2 dir=$3 userland=${4:-} lib
  mkdir -p "$root$dir"
  rm -f "$root$dir/${program##*/}"
  cp "$program" "$root$dir/"
  if [ -n "$userland" ]; then
    copy_userland_libraries "$root" "$program" "$userland"
    return
  fi
  for lib in $(ldd "$program" | grep -o '/[^ ]*'); do
    if [ ! -e "$root$lib" ]; then
      mkdir -p "$root$(dirname "$lib")"
      cp -L "$lib" "$root$lib"
    fi
  done
}

# Copies into ROOT the program interpreter and the libraries (NEEDED, and
# theirs) of an ELF file, from USERLAND's /usr/lib/TRIPLET or /usr/lib, to
# ROOT's /lib/TRIPLET or /lib, where the loader looks. Fails, saying so,
# where USERLAND lacks one.
#   copy_userland_libraries ROOT ELF USERLAND
copy_userland_libraries() {
  local root=$1 elf=$2 userland=$3 interp name found sub
  interp=$(readelf -lW "$elf" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
  if [ -n "$interp" ] && [ ! -e "$root$interp" ]; then
    mkdir -p "$root$(dirname "$interp")"
    cp -L "$userland$interp" "$root$interp"
  fi
  for name in $(readelf -dW "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    found=
    for sub in "$userland"/usr/lib/*-linux-gnu "$userland/usr/lib"; do
      if [ -e "$sub/$name" ]; then
        found=$sub/$name
        break
      fi
    done
    if [ -z "$found" ]; then
      echo "copy_with_libraries: ${elf##*/} needs $name, which $userland lacks" >&2
      return 1
    fi
    sub=/lib${found#"$userland/usr/lib"}
    if [ ! -e "$root$sub" ]; then
      mkdir -p "$root$(dirname "$sub")"
      cp -L "$found" "$root$sub"
      copy_userland_libraries "$root" "$found" "$userland" || return 1
    fi
  done
}

# Sets vm_cmd to the qemu command line that boots the VM.
#   vm_command MODE INITRD
# MODE is what the VM's init does: test, demo or shell. The caller adds
# the serial ports (the first is the console, the second carries the
# test results) and runs it under a time limit.
# The i386 kernel runs on qemu's 32-bit machine. Both under TCG: a /dev/kvm
# is no promise that a guest runs (under a nested one, neither kernel prints
# a line).
vm_command() {
  local mode=$1 initrd=$2 smp=2 qemu=qemu-system-x86_64
  [ "$(nproc)" -ge 2 ] || smp=1
  [ "$(cat "$kernel_dir/arch" 2>/dev/null)" != i386 ] || qemu=qemu-system-i386
  # shellcheck disable=SC2034 # run by the caller
  vm_cmd=("$qemu"
    -machine pc -accel tcg -cpu max -smp "$smp" -m 512M
    -nodefaults -no-user-config -display none -no-reboot
    -kernel "$kernel_dir/vmlinuz" -initrd "$initrd"
    -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off wantest=$mode")
}
