#!/usr/bin/env bash
# After `ctest`: lists every skipped test with its reason, every failed one, and ends with one
# line counting the single tests (CTest counts suites, each of which runs as one process):
#   tests: N passed, N failed, N skipped
# Reads CTest's log of the run (Testing/Temporary/LastTest.log under the build folder) and
# exits with CTest's own status, given as the second argument.
set -uo pipefail
build="${1:?build folder}"
status="${2:-0}"
log="$build/Testing/Temporary/LastTest.log"
if [ ! -f "$log" ]; then
  echo "test-summary: no test log at $log" >&2
  exit 1
fi
awk '
  function flush_skip() {
    r = reason
    sub(/^[ \n]+/, "", r); sub(/[ \n]+$/, "", r); gsub(/\n/, " ", r)
    skips = skips sprintf("SKIPPED %s: %s\n", running, r == "" ? "(no reason given)" : r)
  }
  /^\[ RUN      \] / { running = $4; reason = ""; grab = 0; next }
  /: Skipped$/ { grab = 1; next }
  /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { skipped++; flush_skip(); running = ""; grab = 0; next }
  /^\[       OK \] .* \([0-9]+ ms\)$/ { passed++; running = ""; grab = 0; next }
  /^\[  FAILED  \] .* \([0-9]+ ms\)$/ {
    failed++; entryFailed = 1
    fails = fails sprintf("FAILED %s\n", running); running = ""; grab = 0; next
  }
  # One CTest entry: a process that stopped inside a test (a crash, a time-out) has no result
  # line for it; one that failed after its tests passed (a crash on exit) counts as well.
  /^[0-9]+\/[0-9]+ Testing: / { entry = $3; entryFailed = 0; running = "" }
  /^Test time = / { grab = 0 }
  /^Test Failed/ || /^Test Passed/ {
    grab = 0
    if (running != "") {
      failed++
      fails = fails sprintf("FAILED %s (the process ended inside it: %s)\n", running, $0)
    } else if ($0 ~ /^Test Failed/ && !entryFailed) {
      failed++
      fails = fails sprintf("FAILED %s (the process failed after its tests: %s)\n", entry, $0)
    }
    running = ""
  }
  grab { reason = reason "\n" $0 }
  END {
    printf "%s%s", skips, fails
    printf "tests: %d passed, %d failed, %d skipped\n", passed, failed, skipped
  }
' "$log"
exit "$status"
