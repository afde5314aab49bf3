#!/usr/bin/env bash
# Runs every test from a fresh clone: installs what is missing, builds the
# Release tree and a sanitizer tree, and runs both test suites.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

echo "== Release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARNOX_SANITIZE=ON \
      -DHARNOX_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== valgrind memcheck of the command, each format"
scripts/memcheck.sh build

echo "== fuzzing, ${HARNOX_FUZZ_SECONDS:-30}s per harness"
scripts/fuzz.sh "${HARNOX_FUZZ_SECONDS:-30}"

echo "== all tests passed"
