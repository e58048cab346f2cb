#!/usr/bin/env bash
# Formats the tracked C and C++ files with clang-format and the checked-in .clang-format; installs
# nothing (clang-format comes with tools/install-deps.sh --with-tests).
#
#   bash tools/format.sh           # format them in place
#   bash tools/format.sh --check   # change nothing; list the files that are not formatted, and
#                                  # exit 1 if there is one
set -euo pipefail
check=0
case "${1-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: format.sh [--check]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "format.sh: clang-format is missing: install it with 'bash tools/install-deps.sh --with-tests' (Debian package clang-format)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ "${#files[@]}" -eq 0 ]; then
  echo "format.sh: no tracked C or C++ file found (is this a git checkout?)" >&2
  exit 1
fi
if [ "$check" = 0 ]; then
  clang-format -i --style=file -- "${files[@]}"
  exit 0
fi
# One run over every file; clang-format names each place that would change as FILE:LINE:COL.
status=0
report=$(clang-format --style=file --dry-run -Werror -- "${files[@]}" 2>&1) || status=$?
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$report" | sort -u)
if [ "$status" -ne 0 ] && [ "${#unformatted[@]}" -eq 0 ]; then
  printf '%s\n' "$report" >&2
  echo "format.sh: clang-format failed (exit status $status)" >&2
  exit 1
fi
if [ "${#unformatted[@]}" -ne 0 ]; then
  printf 'not formatted: %s\n' "${unformatted[@]}" >&2
  echo "format.sh: ${#unformatted[@]} of ${#files[@]} files are not formatted: run bash tools/format.sh" >&2
  exit 1
fi
echo "format.sh: all ${#files[@]} files are formatted"
