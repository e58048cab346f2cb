#!/usr/bin/env bash
# Where one small file's encryption goes: profiles one `corvane-cli encrypt` call on many files of
# 1-20 KB (the sizes of small_files_ratio.sh) and prints the functions that take the most.
#
#   bench/small_file_profile.sh [--files N] [--tool perf|callgrind] [--skip-build]
#
#   --files N      number of files (default 500 with perf, 20 with callgrind), of 1024-20480 bytes
#   --tool perf    processor-time samples (user and kernel), `perf record -g` (the default)
#   --tool callgrind
#                  instructions executed in user space, which the load of the machine does not
#                  change; valgrind offers no AVX-512, so the AVX2 and plain paths are the ones
#                  counted there
#   --skip-build   use the build folder as it is
#
# Environment: BUILD_DIR (default build-perf beside this folder, a RelWithDebInfo build so that the
# profile has names), TMPDIR (where the files go, default /var/tmp; removed afterwards).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib/small_files.sh
. "$ROOT/bench/lib/small_files.sh"
BUILD=${BUILD_DIR:-$ROOT/build-perf}
FILES=
TOOL=perf
BUILD_IT=1
while [ $# -gt 0 ]; do
  case "$1" in
    --files) FILES=$2; shift 2 ;;
    --tool) TOOL=$2; shift 2 ;;
    --skip-build) BUILD_IT=0; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
case "$TOOL" in
  perf) FILES=${FILES:-500} ;;
  callgrind) FILES=${FILES:-20} ;;
  *) echo "unknown tool: $TOOL (perf or callgrind)" >&2; exit 2 ;;
esac
[ "$TOOL" = perf ] && { command -v perf >/dev/null || { echo "missing: perf" >&2; exit 1; }; }
[ "$TOOL" = callgrind ] && { command -v valgrind >/dev/null || { echo "missing: valgrind" >&2; exit 1; }; }

if [ "$BUILD_IT" = 1 ]; then
  echo "== Build (RelWithDebInfo) in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_GUI=OFF \
    -DCORVANE_BUILD_BENCH=ON >/dev/null
  cmake --build "$BUILD" --target corvane-cli >/dev/null
fi
CLI=$BUILD/src/cli/corvane-cli
[ -x "$CLI" ] || { echo "missing: $CLI (build it, or drop --skip-build)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/corvane-profile.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/plain"
printf '%s' "$SMALL_FILES_PASSWORD" >"$WORK/pw"
make_small_files "$WORK/plain" "$FILES"
echo "== $FILES files, $(du -sk "$WORK/plain" | cut -f1) KiB, load: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$TOOL" = perf ]; then
  perf record -q -g -o "$WORK/perf.data" "$CLI" encrypt --password-file "$WORK/pw" \
    "$WORK"/plain/*.txt >/dev/null 2>&1
  echo "== Processor time by function (self)"
  perf report -i "$WORK/perf.data" --no-children --stdio --sort symbol -g none 2>/dev/null |
    grep '%' | sed -n '1,15p'
  echo "== System calls and their callers (inclusive)"
  perf report -i "$WORK/perf.data" --children --stdio --sort symbol -g none 2>/dev/null |
    grep -E '__x64_sys_|do_syscall_64|NoiseMaker::Fill|StartNoise::Make|ExpandJobKey|PreparePassword|RandomTable::Build' |
    sed -n '1,15p'
else
  valgrind --tool=callgrind --callgrind-out-file="$WORK/callgrind.out" "$CLI" encrypt \
    --password-file "$WORK/pw" "$WORK"/plain/*.txt >/dev/null 2>&1
  echo "== Instructions, inclusive, per function of the engine and the jobs"
  callgrind_annotate --auto=no --inclusive=yes --threshold=100 "$WORK/callgrind.out" 2>/dev/null |
    grep -E 'PROGRAM TOTALS|NoiseMaker::Fill|StepMany|FoldRounds|StartNoise::Make|RandomTable::Build|ExpandJobKey|PreparePassword|BuildJoinedWords|BlockTransform::BlockTransform|EncryptBlocks|FillerByte' |
    grep -vE '^\s*[0-9,]+ +\(\s*[0-9.]+%\)\s+(/usr|build/layers)' | cut -c1-150
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
