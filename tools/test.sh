#!/bin/sh
# Builds and runs every unit test and protocol transcript twice: in the Debug
# build with AddressSanitizer and UndefinedBehaviorSanitizer (build-test/,
# compiled with clang where it is installed) and
# in the optimised Release build that users run (build-release/, benchmarks
# built too; the sanitizer build leaves them out). A failure in either
# configuration fails the script. KORVAL_JOBS sets the number of parallel jobs
# (default: all cores).
#
# The Release build runs while the sanitizer tests run, at the lowest
# priority: it takes only the cores the tests leave idle (the slowest tests
# run alone at the end), so the tests are not slowed and the build is mostly
# done when they finish. Its output follows theirs.
set -e
cd "$(dirname "$0")/.."
jobs=${KORVAL_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The sanitizer build uses clang where it is installed (the install step puts
# it there): it compiles that build in half the time, and the Release build
# stays with the default compiler, the one users build with, so both
# compilers check the code.
compiler=""
if command -v clang++ > /dev/null 2>&1; then
  compiler="-DCMAKE_CXX_COMPILER=clang++"
fi

echo "== Debug build with AddressSanitizer and UndefinedBehaviorSanitizer (build-test/)"
# shellcheck disable=SC2086
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKORVAL_SANITIZE=ON -DKORVAL_BENCH=OFF $compiler
cmake --build build-test -j "$jobs"

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKORVAL_TESTS=ON -DKORVAL_BENCH=ON
mkdir -p build-release
release_log=build-release/build.log
nice -n 19 cmake --build build-release -j "$jobs" > "$release_log" 2>&1 &
release_build=$!

debug_failed=""
ctest --test-dir build-test --output-on-failure -j "$jobs" || debug_failed=1

echo "== Release build (build-release/)"
release_failed=""
wait "$release_build" || release_failed=1
cat "$release_log"
[ -z "$debug_failed" ] || { echo "the sanitizer build's tests failed"; exit 1; }
[ -z "$release_failed" ] || exit 1
ctest --test-dir build-release --output-on-failure -j "$jobs"
