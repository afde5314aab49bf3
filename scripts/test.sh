#!/usr/bin/env bash
# Runs every test from a fresh clone: installs what is missing, builds the
# Release tree and a sanitizer tree, and runs both test suites.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

# The trees and their options are the presets of CMakePresets.json.
echo "== Release build and tests (build/)"
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests (build-asan/)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

echo "== valgrind memcheck of the command, each format"
scripts/memcheck.sh build

echo "== fuzzing, ${HARNOX_FUZZ_SECONDS:-30}s per harness"
scripts/fuzz.sh "${HARNOX_FUZZ_SECONDS:-30}"

echo "== all tests passed"
