#!/usr/bin/env bash
# Builds the Windows version with the MinGW-w64 cross compiler (the windows-x64 preset) and runs
# its tests under Wine, in a Wine prefix of its own that is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

for tool in x86_64-w64-mingw32-g++-posix wineboot wineserver; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-windows.sh: $tool is missing: run 'bash tools/install-deps.sh --with-tests --with-windows'" >&2
    exit 1
  fi
done

cmake --preset windows-x64 -DCORVANE_WERROR=ON >/dev/null
cmake --build --preset windows-x64 -j "$JOBS"

prefix_root=$(mktemp -d)
export WINEPREFIX="$prefix_root/prefix" WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix_root"
}
trap cleanup EXIT
# The server is started (persistent) and the prefix made outside ctest: a server started by the
# first test would inherit ctest's pipes and keep it waiting.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
# Now and then Wine fails to start a test program at all: the test ends with no output, or with
# only the Wine loader's own error. Such a test, and only such a test, is started once more, and
# the summary names it; a test that failed after it had started fails the run.
build=build-windows-x64
console="$prefix_root/ctest.log"
failed_log="$build/Testing/Temporary/LastTestsFailed.log"
summary=()
# ctest lists each test program's tests by running it before any test starts. When Wine does not
# start one of them there (CMake's "Error running test executable." with an empty output, or only
# the loader's own errors), no test has run yet: the run is started once more, and the summary
# says so. A listing that printed anything is a program that started, and fails the run.
unlisted_programs() {
  awk '
    function loader_only(text) {
      sub(/^[ \t\r]+/, "", text)
      return text == "" || text ~ /^wine: (could not|cannot|failed to)/ ||
             text ~ /^wine client error/ || text ~ /^([0-9a-f]+:)?err:module:/
    }
    /Error running test executable\./ { block = 1; output = 0; started = 0; path = ""; next }
    block && /^ *Path: / { path = $0; sub(/^ *Path: /, "", path); next }
    block && /^ *Output:/ { output = 1; next }
    block && /^Call Stack/ { if (output && !started) print path; block = 0; next }
    block && output && !loader_only($0) { started = 1 }
  ' "$console"
}
for attempt in 1 2; do
  rm -f "$failed_log"
  status=0
  ctest --preset windows-x64 -j "$JOBS" --no-tests=error 2>&1 | tee "$console" || status=$?
  [ "$status" -ne 0 ] && [ "$attempt" -eq 1 ] && [ ! -s "$failed_log" ] || break
  unlisted=$(unlisted_programs)
  [ -n "$unlisted" ] || break
  while IFS= read -r program; do
    summary+=("$program: Wine did not start it to list its tests; the run was started again")
  done <<<"$unlisted"
  echo "== Wine did not start a test program to list its tests: the test run starts once more"
done
bash tools/skipped_tests.sh "$build" "Windows build under Wine"
if [ "$status" -eq 0 ]; then
  if [ "${#summary[@]}" -gt 0 ]; then
    echo "== Windows tests under Wine: all passed; before that:"
    printf '   %s\n' "${summary[@]}"
  fi
  exit 0
fi

if [ ! -s "$failed_log" ]; then
  echo "test-windows.sh: ctest failed (status $status) without naming a failed test" >&2
  exit 1
fi
# The failed tests that were never started: their output (in LastTest.log, between "Output:" and
# "<end of output>") is empty or only the loader's own errors ("wine: could not ...", "wine:
# cannot ...", "wine: failed to ...", "wine client error", "err:module:"; not the notes that Wine
# prints for a program that runs, nor a crash), and they did not run into their time limit (a test
# that hangs before it writes has started).
never_started=$(awk -v failed_log="$failed_log" -v console="$console" '
  BEGIN {
    while ((getline line < failed_log) > 0) { sub(/^[0-9]+:/, "", line); failed[line] = 1 }
    while ((getline line < console) > 0) {
      if (line !~ /Test +#[0-9]+: .*\*\*\*Timeout/) continue
      sub(/^.*Test +#[0-9]+: /, "", line)
      sub(/ \.*\*\*\*Timeout.*$/, "", line)
      timed_out[line] = 1
    }
  }
  function look(text) {
    if (text ~ /^[ \t\r]*$/) return
    if (text ~ /^wine: (could not|cannot|failed to)/) return
    if (text ~ /^wine client error/ || text ~ /^([0-9a-f]+:)?err:module:/) return
    started = 1
  }
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0; next }
  !reading && $0 == "Output:" { reading = 1; started = 0; getline; next }
  reading && /<end of output>$/ {
    sub(/<end of output>$/, "")
    look($0)
    reading = 0
    if ((test in failed) && !(test in timed_out) && !started) print test
    next
  }
  reading { look($0) }
' "$build/Testing/Temporary/LastTest.log")

started_and_failed=$(cut -d: -f2- "$failed_log" | grep -vxF -f <(printf '%s\n' "$never_started") || true)
result=0
while IFS= read -r test; do
  [ -n "$test" ] || continue
  pattern=$(printf '%s' "$test" | sed 's/[][\.^$*+?(){}|]/\\&/g')
  if ctest --preset windows-x64 -R "^$pattern\$" --no-tests=error; then
    summary+=("$test: Wine did not start it; started again, it passed")
  else
    summary+=("$test: Wine did not start it; started again, it failed")
    result=1
  fi
done <<<"$never_started"
while IFS= read -r test; do
  [ -n "$test" ] || continue
  summary+=("$test: failed")
  result=1
done <<<"$started_and_failed"
echo "== Windows tests under Wine: ${#summary[@]} test(s) failed on the first run"
printf '   %s\n' "${summary[@]}"
exit "$result"
