#!/usr/bin/env bash
# Runs every test from a fresh clone: installs what is missing, builds the
# Release tree and a sanitizer tree, and runs both test suites, valgrind's
# memcheck and the fuzzers. Every step runs even when an earlier one failed,
# so that one run shows all that is wrong; the failed steps are listed at the
# end, and the status is 1 if there was any.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
failed=()

# Runs a step under its heading and notes it if it fails.
step() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    echo "!! $name failed" >&2
    failed+=("$name")
  fi
}

# The trees and their options are the presets of CMakePresets.json.
tree() {
  cmake --preset "$1" >/dev/null &&
    cmake --build --preset "$1" -j"$jobs" &&
    ctest --preset "$1" -j"$jobs"
}

step "dependencies" scripts/install-deps.sh
step "Release build and tests (build/)" tree release
step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests (build-asan/)" tree asan
step "valgrind memcheck of the command, each format" scripts/memcheck.sh build
step "fuzzing, ${HARNOX_FUZZ_SECONDS:-30}s per harness" scripts/fuzz.sh "${HARNOX_FUZZ_SECONDS:-30}"

if [ ${#failed[@]} -gt 0 ]; then
  echo "== ${#failed[@]} step(s) failed:" >&2
  printf '   %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "== all tests passed"
