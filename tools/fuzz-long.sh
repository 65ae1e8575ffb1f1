#!/usr/bin/env bash
# Fuzzes wanmode (or read-conf) for a given time: builds the harness of fuzz/ with clang in
# build-fuzz, runs it on the corpus, and fails if it found anything.
#
#   tools/fuzz-long.sh [-t read-conf] [-j JOBS] [-c CORPUS] [-a ARTIFACTS] DURATION
#
#   DURATION   seconds, or with a unit: 90m, 2h
#   -t read-conf  fuzzes read-conf, from the seeds of fuzz/read_conf_corpus
#   -j JOBS    fuzzing processes side by side on the one corpus; default 1
#   -c CORPUS  where the corpus grows, kept from one run to the next; starts from the
#              seeds of fuzz/corpus, which are read as well but never written;
#              default build-fuzz/corpus (build-fuzz/read_conf_corpus with -t read-conf)
#   -a ARTIFACTS  where a failing input is written; default build-fuzz/artifacts
#
# A failing input is a crash, a sanitizer report, a violated property of the harness
# (fuzz/wanmode_fuzz.cpp and fuzz/read_conf_fuzz.cpp say which), a hang or running out of
# memory. To look at one:
#   build-fuzz/bin/wanmode_fuzz ARTIFACT   (build-fuzz/bin/read_conf_fuzz for read-conf)
# Once the fault is fixed, copy the input into the seeds (fuzz/corpus, or
# fuzz/read_conf_corpus) under a name that says what it tries, so that every later run
# tries it first.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
build=$root/build-fuzz
label=fuzz-long
jobs=1
corpus=''
artifacts=$build/artifacts
# The harness, its seeds, its dictionary and the longest input it takes.
harness=wanmode_fuzz seeds=$root/fuzz/corpus dict=$root/fuzz/wanmode.dict max_len=512
default_corpus=$build/corpus

usage() {
  sed -n '5,13s/^# \{0,1\}//p' "$0" >&2
  exit 2
}
while getopts "t:j:c:a:l:" option; do
  case $option in
  t)
    [ "$OPTARG" = read-conf ] || usage
    harness=read_conf_fuzz seeds=$root/fuzz/read_conf_corpus dict=$root/fuzz/read_conf.dict
    max_len=2048 default_corpus=$build/read_conf_corpus
    ;;
  j) jobs=$OPTARG ;;
  c) corpus=$OPTARG ;;
  a) artifacts=$OPTARG ;;
  l) label=$OPTARG ;;
  *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || usage
[ -n "$corpus" ] || corpus=$default_corpus
case $1 in
*h) seconds=$((${1%h} * 3600)) ;;
*m) seconds=$((${1%m} * 60)) ;;
*s) seconds=${1%s} ;;
*) seconds=$1 ;;
esac
if ! [[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 && $jobs =~ ^[0-9]+$ && $jobs -gt 0 ]]; then
  usage
fi

summary() {
  echo "$label: $*"
}

tools/ensure-packages.sh cmake make clang libclang-rt-14-dev || {
  summary "FAILED: could not install clang and libFuzzer"
  exit 1
}

mkdir -p "$build"
if ! CC=clang CXX=clang++ cmake -S . -B "$build" -DWANTOOLS_FUZZ=ON -DWANTOOLS_TESTS=OFF \
  -DWANTOOLS_WERROR=ON >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  summary "FAILED: configure"
  exit 1
fi
if ! cmake --build "$build" --target "$harness" -j"$(nproc)" >"$build/build.log" 2>&1; then
  cat "$build/build.log"
  summary "FAILED: build"
  exit 1
fi

mkdir -p "$corpus" "$artifacts"
corpus=$(cd "$corpus" && pwd)
artifacts=$(cd "$artifacts" && pwd)
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT

logs=$artifacts/logs
rm -rf "$logs"
mkdir -p "$logs"
log=$logs/$label.txt
options=(-max_total_time="$seconds" -timeout=10 -max_len="$max_len" -dict="$dict"
  -print_final_stats=1 -artifact_prefix="$artifacts/")
echo "$label: fuzzing for $seconds s with $jobs job(s); corpus $corpus, artifacts $artifacts"
start=$SECONDS
if [ "$jobs" -eq 1 ]; then
  "$build/bin/$harness" "${options[@]}" "$corpus" "$seeds" 2>&1 | tee "$log" |
    grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE)[[:space:]]'
  status=${PIPESTATUS[0]}
else
  # Independent processes on one shared corpus; each writes fuzz-N.log in the log folder.
  (cd "$logs" && "$build/bin/$harness" -jobs="$jobs" -workers="$jobs" "${options[@]}" \
    "$corpus" "$seeds") >"$log" 2>&1
  status=$?
  grep -E '^(INFO: |=+ Job|stat::|Done )' "$log"
fi
elapsed=$((SECONDS - start))

found=()
while IFS= read -r -d '' file; do
  found+=("$file")
done < <(find "$artifacts" -maxdepth 1 -type f -newer "$marker" \
  \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) -print0)
# With several jobs, the main log repeats each job's log: count the jobs' own.
stats=("$log")
[ "$jobs" -gt 1 ] && stats=("$logs"/fuzz-[0-9]*.log)
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "${stats[@]}" | awk '{n += $1} END {print n + 0}')
files=$(find "$corpus" -maxdepth 1 -type f | wc -l)

if [ ${#found[@]} -gt 0 ]; then
  summary "FAILED: ${#found[@]} failing input(s) after $elapsed s: ${found[*]}"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  summary "FAILED: the fuzzer ended with status $status after $elapsed s (see $logs)"
  exit 1
fi
summary "passed: $runs runs in $elapsed s, nothing found; corpus $files files"
