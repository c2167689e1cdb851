#!/bin/sh
# Builds and runs every unit test and protocol transcript twice: in the Debug
# build with AddressSanitizer and UndefinedBehaviorSanitizer (build-test/) and
# in the optimised Release build that users run (build-release/, benchmarks
# built too; the sanitizer build leaves them out). A failure in either
# configuration fails the script. KORVAL_JOBS sets the number of parallel jobs
# (default: all cores).
set -e
cd "$(dirname "$0")/.."
jobs=${KORVAL_JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "== Debug build with AddressSanitizer and UndefinedBehaviorSanitizer (build-test/)"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKORVAL_SANITIZE=ON -DKORVAL_BENCH=OFF
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

echo "== Release build (build-release/)"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKORVAL_TESTS=ON -DKORVAL_BENCH=ON
cmake --build build-release -j "$jobs"
ctest --test-dir build-release --output-on-failure -j "$jobs"
