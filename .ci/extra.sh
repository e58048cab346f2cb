#!/usr/bin/env bash
# Hostile input and failing disks: the build with the file layer's fault seam and the sanitizers
# (the tests that the seam reaches, the fault sweep included), then one minute of each fuzz target under ASan and
# UBSan. Exits non-zero on any failure and ends with a summary.
#
# Environment: CORVANE_GOLDEN_DIR (default tests/golden),
# CORVANE_FUZZ_SECONDS (default 60 per target).
set -uo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
golden=${CORVANE_GOLDEN_DIR:-$repo/tests/golden}
fuzz_seconds=${CORVANE_FUZZ_SECONDS:-60}
build=build-hostile-ci
started=$SECONDS
summary=()
failed=0

# The tests that the file layer's seam reaches: the file layer, the jobs, the command-line tool,
# the sweep and the fuzz targets' replays. The engine's tests run under the sanitizers elsewhere.
suites='faults\|runtime\|jobs\|cli\|fuzz'
suite_regex='faults|runtime|jobs|cli|fuzz'

step() {
  echo "== $1 ($((SECONDS - started)) s)"
}

step "Fault-injection build with ASan and UBSan in $build"
if cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON \
  -DCORVANE_FAULT_INJECTION=ON -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_GUI=OFF \
  -DCORVANE_GOLDEN_DIR="$golden" >/dev/null &&
  targets=$(ninja -C "$build" -t targets all |
    sed -n "s/^\(\($suites\)_[A-Za-z0-9_]*_test\): .*/\1/p" | sort -u) &&
  cmake --build "$build" -j 2 --target corvane-cli $targets; then
  step "Tests of the fault-injection build"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$build" --output-on-failure -j 2 -R "^($suite_regex)_" \
    >"$build/ctest.log" 2>&1; then
    summary+=("fault build: $(grep -E 'tests passed|tests failed' "$build/ctest.log" | tail -1)")
  else
    failed=1
    cat "$build/ctest.log"
    summary+=("fault build: FAILED: $(grep -E 'tests passed|tests failed' "$build/ctest.log" | tail -1)")
  fi
  tail -3 "$build/ctest.log"
  bash tools/skipped_tests.sh "$build" "fault-injection build"
  # The figures of the sweep, as the test printed them.
  while IFS= read -r line; do
    summary+=("  $line")
  done < <(grep -ho '^fault sweep .*' "$build/Testing/Temporary/LastTest.log" 2>/dev/null | sort -u)
else
  failed=1
  summary+=("fault build: FAILED to build")
fi

mkdir -p "$build"
step "Fuzzing, $fuzz_seconds s per target"
if bash tests/fuzz/run_fuzzers.sh "$fuzz_seconds" "$golden" >"$build/fuzz.log" 2>&1; then
  fuzz_status=0
else
  fuzz_status=$?
  failed=1
  cat "$build/fuzz.log"
fi
while IFS= read -r line; do
  summary+=("$line")
done < <(grep -E '^fuzz_[a-z]+: ' "$build/fuzz.log")
if [ "$fuzz_status" -ne 0 ]; then summary+=("fuzzing: FAILED (exit $fuzz_status)"); fi

step "Summary"
printf '%s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "extra: FAILED after $((SECONDS - started)) s"
  exit 1
fi
echo "extra: all passed in $((SECONDS - started)) s"
