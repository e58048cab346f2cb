#!/usr/bin/env bash
# Lists the tests of a ctest run that were skipped, each with the reason it gave (the message of
# GoogleTest's GTEST_SKIP), so that a skip is seen and not taken for a pass.
#
#   tools/skipped_tests.sh BUILD_DIR [LABEL]
#
# Reads BUILD_DIR/Testing/Temporary/LastTest.log, written by the last ctest run in that build.
set -euo pipefail
build=${1:?usage: skipped_tests.sh BUILD_DIR [LABEL]}
label=${2:-$build}
log="$build/Testing/Temporary/LastTest.log"
if [ ! -f "$log" ]; then
  echo "== Skipped tests ($label): no test log in $build" >&2
  exit 0
fi
# Each test's output sits between its "N/M Test: name" line and the next one. GoogleTest writes
# "file:line: Skipped", the reason on the lines after it, then "[  SKIPPED ] Suite.Test".
awk -v label="$label" '
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0; reading = 0; reason = ""; next }
  /: Skipped$/ { reading = 1; reason = ""; next }
  /^\[  SKIPPED \]/ {
    if (test != "" && !(test in seen)) {
      seen[test] = 1
      skipped[++count] = test ": " (reason == "" ? "(no reason given)" : reason)
    }
    reading = 0; next
  }
  reading && NF > 0 { reason = reason == "" ? $0 : reason " " $0; next }
  reading { reading = 0 }
  END {
    printf "== Skipped tests (%s): %d\n", label, count
    for (i = 1; i <= count; ++i) print "  " skipped[i]
  }
' "$log"
