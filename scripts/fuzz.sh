#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, ASan and UBSan, and runs each for
# a bounded time (default 30 s; `scripts/fuzz.sh 600` for ten minutes each,
# `scripts/fuzz.sh 600 y4m_fuzz` for one harness). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
only=${2:-}
jobs=$(nproc)

# The tree and its options are the fuzz preset of CMakePresets.json.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"

status=0
for harness in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$harness")
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  seeds=fuzz/corpus/${name%_fuzz}
  work=build-fuzz/corpus/${name%_fuzz}
  # Inputs that once found a fault, replayed first on every run.
  regressions=fuzz/regressions/${name%_fuzz}
  mkdir -p "$work" build-fuzz/findings
  echo "== $name for ${seconds}s"
  # New inputs go to the work corpus; the committed seeds stay as they are.
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
       "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix=build-fuzz/findings/"$name"- "$work" $( [ -d "$seeds" ] && echo "$seeds" ) \
       $( [ -d "$regressions" ] && echo "$regressions" ) \
       2>build-fuzz/"$name".log; then
    echo "!! $name found a fault; see build-fuzz/$name.log and build-fuzz/findings/" >&2
    tail -n 40 build-fuzz/"$name".log >&2
    status=1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|cov: ' build-fuzz/"$name".log | tail -n 3
done
exit $status
