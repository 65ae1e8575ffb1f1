#!/usr/bin/env bash
# Fails when a tracked C or C++ file is not as clang-format would write it.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
tools/ensure-packages.sh clang-format || exit 1
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if clang-format --dry-run -Werror "${files[@]}"; then
  echo "format-check: passed: ${#files[@]} files as clang-format writes them"
else
  echo "format-check: FAILED"
  exit 1
fi
