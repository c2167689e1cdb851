#!/bin/sh
# Builds the fuzz targets with clang in build-fuzz/ and runs each of them
# for the given number of seconds (default 60), the three at once. Each
# starts from its seeds (fuzz/corpus/<target>) and its regression inputs
# (fuzz/regression/<target>); what it finds new is kept in
# build-fuzz/corpus/<target>. A crash, a leak, a hang or a run over the
# memory limit fails the script, which prints the input; the input is then
# in build-fuzz/findings/. KORVAL_JOBS sets the number of build jobs
# (default: all cores); KORVAL_FUZZ_MAX_LEN the longest input the fuzzer
# makes (default 1024 bytes: short inputs run many times faster, and longer
# seeds are still read, cut to that length; the replay tests run them whole).
#
#   tools/fuzz.sh [seconds]
#   tools/fuzz.sh --build                    only builds the targets
#   build-fuzz/fuzz/fuzz_<target> <file>     replays one input
set -e
cd "$(dirname "$0")/.."
build_only=""
if [ "$1" = "--build" ]; then
  build_only=1
  shift
fi
seconds=${1:-60}
jobs=${KORVAL_JOBS:-$(nproc 2>/dev/null || echo 2)}
max_len=${KORVAL_FUZZ_MAX_LEN:-1024}
targets="server xml property"

echo "== Fuzz build with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz/)"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKORVAL_FUZZ=ON
cmake --build build-fuzz -j "$jobs" --target fuzz_server fuzz_xml fuzz_property
[ -z "$build_only" ] || exit 0

mkdir -p build-fuzz/findings build-fuzz/logs
for t in $targets; do
  mkdir -p "build-fuzz/corpus/$t"
  rm -f "build-fuzz/findings/$t-"*
  inputs="build-fuzz/corpus/$t fuzz/corpus/$t"
  [ -d "fuzz/regression/$t" ] && inputs="$inputs fuzz/regression/$t"
  # One process per target; the per-input time and memory limits make a
  # hang or runaway allocation a finding.
  # shellcheck disable=SC2086
  "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len="$max_len" \
      -dict=fuzz/korval.dict -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t-" \
      $inputs > "build-fuzz/logs/$t.log" 2>&1 &
  eval "pid_$t=$!"
done

failed=""
for t in $targets; do
  eval "pid=\$pid_$t"
  if wait "$pid"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/logs/$t.log")
    coverage=$(grep -o 'cov: [0-9]*' "build-fuzz/logs/$t.log" | tail -n 1)
    size=$(ls "build-fuzz/corpus/$t" | wc -l)
    echo "fuzz_$t: ${runs:-?} executions in ${seconds} s, ${coverage:-cov: ?}, $size new corpus inputs"
  else
    failed="$failed $t"
    echo "fuzz_$t: FINDING"
    tail -n 60 "build-fuzz/logs/$t.log"
    for f in "build-fuzz/findings/$t-"*; do
      [ -f "$f" ] || continue
      echo "-- input $f ($(wc -c < "$f") bytes), first 4096 bytes:"
      head -c 4096 "$f" | od -A d -c
    done
  fi
done
[ -z "$failed" ] || { echo "fuzzing found faults in:$failed"; exit 1; }
