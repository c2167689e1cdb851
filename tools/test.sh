#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-test/ and runs all unit and protocol tests through CTest. KORVAL_JOBS
# sets the number of parallel jobs (default: all cores).
set -e
cd "$(dirname "$0")/.."
jobs=${KORVAL_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DKORVAL_SANITIZE=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"
