#!/usr/bin/env bash
# Runs the ctest commands that CONTRIBUTING.md shows, against this build, and fails when one of
# them runs no test: a pattern or filter that matches nothing would otherwise report success.
# Every command that picks tests (-R) must say --no-tests=error; a listing (-N) must list one test
# at least. The Windows preset's commands cannot run here: their pattern must name a test that
# tests/ declares.
#
#   contributing_examples_test.sh BUILD_DIR SOURCE_DIR
#
# The commands run on a copy of the build's test lists (CTestTestfile.cmake files, which name the
# test programs by their full paths), so that their logs land in the copy, not in the build that
# runs this test.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

(cd "$build" && find . -name CTestTestfile.cmake) | while read -r list; do
  mkdir -p "$work/lists/$(dirname "$list")"
  cp "$build/$list" "$work/lists/$list"
done

# The ctest commands of the document: lines of its code blocks, and inline `ctest ...` spans.
mapfile -t commands < <(
  awk '/^```/ { block = !block; next } block && /^ctest / { sub(/ +#.*/, ""); print }' \
    "$source/CONTRIBUTING.md"
  grep -o '`ctest [^`]*`' "$source/CONTRIBUTING.md" | tr -d '`'
)
[ "${#commands[@]}" -gt 0 ] || fail "CONTRIBUTING.md shows no ctest command"

# The test names that tests/ declares, for the commands that run on the Windows build.
declared=$(grep -rhoE 'corvane_add_test\([a-z0-9_]+|add_test\(NAME [a-z0-9_]+' "$source/tests" |
  sed -E 's/.*[( ]//')

for command in "${commands[@]}"; do
  echo "== $command"
  read -ra words <<<"$command"
  pattern=""
  for ((i = 0; i < ${#words[@]}; i++)); do
    [ "${words[i]}" = -R ] && pattern=${words[i + 1]//\'/}
  done
  if [ -n "$pattern" ] && [[ $command != *--no-tests=error* ]]; then
    fail "'$command' picks tests without --no-tests=error"
  fi
  case "$command" in
    "ctest --test-dir build-dev "*)
      status=0
      output=$(cd "$source" && bash -c "${command/build-dev/$(printf '%q' "$work/lists")}" 2>&1) ||
        status=$?
      echo "$output" | tail -n 3
      if [ "$status" -ne 0 ]; then
        fail "'$command' exits with $status"
      elif [[ $command == *" -N"* ]]; then
        [[ $output =~ Total\ Tests:\ ([0-9]+) ]] && [ "${BASH_REMATCH[1]}" -gt 0 ] ||
          fail "'$command' lists no test"
      else
        [[ $output =~ tests\ passed,\ 0\ tests\ failed\ out\ of\ ([0-9]+) ]] &&
          [ "${BASH_REMATCH[1]}" -gt 0 ] || fail "'$command' runs no test"
      fi
      ;;
    "ctest --preset windows-x64 "*)
      [ -n "$pattern" ] && grep -qE -- "$pattern" <<<"$declared" ||
        fail "'$command' names no test that tests/ declares"
      ;;
    *) fail "'$command' is neither for build-dev nor for the Windows preset" ;;
  esac
done

# The guard itself: a pattern that matches nothing fails.
if ctest --test-dir "$work/lists" -R 'no test is named so' --no-tests=error >/dev/null 2>&1; then
  fail "ctest --no-tests=error passes when nothing matches"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "Every ctest command of CONTRIBUTING.md runs at least one test"
