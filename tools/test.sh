#!/usr/bin/env bash
# Builds Corvane and runs every test: the normal build (warnings as errors), then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the fault-injection and fuzzing run,
# then the Windows build with its tests under Wine and its window driven under Wine and Xvfb.
# Each test run ends with the list of its skipped tests and their reasons; every test has a time
# limit (tests/CMakeLists.txt). The run writes only into its build folders (build*/, ignored by git):
# a checkout that it changed makes it fail.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
checkout_before=$(git status --porcelain 2>/dev/null || true)

echo "== Build and test (warnings as errors)"
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON >/dev/null
cmake --build build-ci -j "$JOBS"
ctest --test-dir build-ci --output-on-failure -j "$JOBS"
bash tools/skipped_tests.sh build-ci "Linux build"

echo "== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-ci-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_WERROR=ON \
  -DCORVANE_SANITIZE=ON >/dev/null
cmake --build build-ci-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-ci-asan --output-on-failure -j "$JOBS"
bash tools/skipped_tests.sh build-ci-asan "sanitizer build"

if [ -x .ci/extra.sh ] || [ -f .ci/extra.sh ]; then
  echo "== Fault injection and fuzzing"
  bash .ci/extra.sh
fi
echo "== Windows build (MinGW-w64) and its tests under Wine"
bash tools/test-windows.sh

# The real corvane.exe under Wine on a virtual X display, driven with xdotool as a user would,
# checked against the Linux corvane-cli of the first build.
echo "== The Windows window driven under Wine and Xvfb"
if ! bash tools/drive_windows_window.sh build-windows-x64 build-ci; then
  echo "== FAILED: the Windows window under Wine and Xvfb (tools/drive_windows_window.sh)" >&2
  exit 1
fi

if [ "$(git status --porcelain 2>/dev/null || true)" != "$checkout_before" ]; then
  echo "== FAILED: the run changed the checkout:" >&2
  git status --short >&2
  exit 1
fi

echo "== All tests passed"
