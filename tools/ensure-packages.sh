#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet.
# Idempotent and quiet when everything is there; needs root (or sudo) otherwise. The
# package lists are updated only when an install from the current ones fails.
set -euo pipefail
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# A package of another architecture (libc6:armhf) needs that architecture added, and then
# the lists of its packages.
update=0
for package in "${missing[@]}"; do
  case $package in
  *:*)
    arch=${package#*:}
    if ! dpkg --print-foreign-architectures | grep -qxF "$arch"; then
      $sudo dpkg --add-architecture "$arch"
      update=1
    fi
    ;;
  esac
done
[ "$update" -eq 0 ] || $sudo apt-get update -qq
# Waits for another install that holds the lock rather than failing at once.
install=($sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}")
"${install[@]}" >/dev/null 2>&1 || { $sudo apt-get update -qq && "${install[@]}" >/dev/null; }
