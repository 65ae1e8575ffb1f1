#!/usr/bin/env bash
# cppcheck and clang-tidy over the programs' sources (wanmode/, chanprobe/, loopcount/),
# with the compile commands of a configure of their own in build-analysis (tests off, so
# that nothing but the compiler is needed). Any finding fails.
#
#   tools/static-analysis.sh
#
# clang-tidy's checks, and why, are in .clang-tidy. cppcheck runs its warning, style,
# performance and portability checks; what it is told to overlook is listed below.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
build=$root/build-analysis
dirs=(wanmode chanprobe loopcount)

summary() {
  echo "static-analysis: $*"
}

tools/ensure-packages.sh cmake make g++ cppcheck clang-tidy || {
  summary "FAILED: could not install cppcheck and clang-tidy"
  exit 1
}
mkdir -p "$build"
if ! cmake -S . -B "$build" -DWANTOOLS_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  summary "FAILED: configure"
  exit 1
fi

files=()
for dir in "${dirs[@]}"; do
  for file in "$dir"/*.cpp; do
    [ -e "$file" ] && files+=("$root/$file")
  done
done
[ ${#files[@]} -gt 0 ] || {
  summary "FAILED: no sources found"
  exit 1
}

# Given the project by a relative path, cppcheck names its files relative to the top folder.
filters=()
for dir in "${dirs[@]}"; do
  filters+=("--file-filter=$dir/*")
done
# What cppcheck overlooks:
#   missingIncludeSystem   it is not given the system headers' paths, nor needs them
#   unusedStructMember in the report: the byte array of the report buffer is there to give
#                          the union the size that the query announces, not to be read
#   variableScope in loopcount: the loop's volatile working values are declared together
#                          before the loop on purpose (tests/loopcount reads its machine code)
echo "== cppcheck"
progress=$build/cppcheck-progress.txt
cppcheck --project="${build#"$root"/}/compile_commands.json" "${filters[@]}" --std=c++20 \
  --enable=warning,style,performance,portability --inconclusive --library=posix \
  --inline-suppr --suppress=missingIncludeSystem \
  --suppress="unusedStructMember:wanmode/report.cpp" \
  --suppress="variableScope:loopcount/loopcount.cpp" \
  --error-exitcode=1 -j"$(nproc)" >"$progress"
cppcheck_status=$?
# Its progress lines tell how many files it checked: all of them, or the run proves nothing.
checked=$(grep -c '^Checking .* \.\.\.$' "$progress")
if [ "$checked" -ne ${#files[@]} ]; then
  cat "$progress"
  echo "cppcheck checked $checked of ${#files[@]} files"
  cppcheck_status=1
fi

echo "== clang-tidy (${#files[@]} files)"
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$(nproc)" clang-tidy -p "$build" --quiet 2>&1 |
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings'
tidy_status=${PIPESTATUS[1]}

failed=()
[ "$cppcheck_status" -eq 0 ] || failed+=(cppcheck)
[ "$tidy_status" -eq 0 ] || failed+=(clang-tidy)
if [ ${#failed[@]} -gt 0 ]; then
  summary "FAILED: ${failed[*]} reported findings"
  exit 1
fi
summary "passed: cppcheck and clang-tidy found nothing in ${#files[@]} files of ${dirs[*]}"
