#!/usr/bin/env bash
# The programs of an optimised build carry the hardening that cmake/Hardening.cmake asks for:
# hardening-check (devscripts) must find position independence, the stack protector, FORTIFY's
# checked functions, read-only relocations with immediate binding and control-flow protection.
#
#   hardening_test.sh PROGRAM...
set -euo pipefail
command -v hardening-check >/dev/null ||
  { echo "FAIL: hardening-check is missing (tools/install-deps.sh --with-tests)" >&2; exit 1; }
failures=0
for program in "$@"; do
  # Stack clash protection shows as "unknown" in a program without a frame large enough to probe:
  # not a failure, and said so in the report.
  if ! hardening-check "$program"; then
    failures=$((failures + 1))
  fi
done
if [ "$failures" -ne 0 ]; then
  echo "FAIL: $failures program(s) lack some hardening" >&2
  exit 1
fi
echo "All programs hardened"
