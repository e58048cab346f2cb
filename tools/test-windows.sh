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
# Now and then Wine fails to start a test program at all (it ends at once, with no output): a
# failed test is started once more, and one that fails twice fails the run.
ctest --preset windows-x64 -j "$JOBS" --repeat until-pass:2
bash tools/skipped_tests.sh build-windows-x64 "Windows build under Wine"
