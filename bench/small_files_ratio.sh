#!/usr/bin/env bash
# Many small files: times one `corvane-cli encrypt` call on 500 files of 1-20 KB and one
# `corvane-cli decrypt` call on their encrypted forms, in the same run, and prints the medians and
# the ratio encryption / decryption. Every file must come back as it was.
#
#   bench/small_files_ratio.sh [--files N] [--runs N] [--skip-build]
#
#   --files N      number of files (default 500), of 1024 to 20480 bytes each
#   --runs N       rounds; each round runs the encryption, then the decryption (default 3)
#   --skip-build   use the build folder as it is
#
# Environment: BUILD_DIR (default build-perf beside this folder), TMPDIR (where the files go,
# default /var/tmp; they are removed afterwards). The figures are medians over the rounds, wall
# time and processor time (user + system) apart: on a shared machine the processor time is the
# steadier one. The file sizes are the same from run to run (a fixed seed).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build-perf}
FILES=500
RUNS=3
BUILD_IT=1
while [ $# -gt 0 ]; do
  case "$1" in
    --files) FILES=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --skip-build) BUILD_IT=0; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

for tool in cmp awk head sort; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

if [ "$BUILD_IT" = 1 ]; then
  echo "== Build (Release) in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF \
    -DCORVANE_BUILD_BENCH=ON >/dev/null
  cmake --build "$BUILD" --target corvane-cli >/dev/null
fi
CLI=$BUILD/src/cli/corvane-cli
[ -x "$CLI" ] || { echo "missing: $CLI (build it, or drop --skip-build)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/corvane-small.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/plain" "$WORK/enc"
printf 'small files password' >"$WORK/pw"
awk -v n="$FILES" 'BEGIN { srand(7); for (i = 0; i < n; i++) print int(1024 + rand() * 19457) }' |
  { i=0; while read -r size; do
      head -c "$size" /dev/urandom >"$WORK/plain/$(printf 'f%05d.txt' "$i")"; i=$((i + 1)); done; }
echo "== $FILES files, $(du -sk "$WORK/plain" | cut -f1) KiB, $RUNS rounds, $(nproc) processors"

# Prints "wall cpu" in seconds for one command; its output and messages are dropped.
timed() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$WORK/enc.times"
: >"$WORK/dec.times"
for round in $(seq "$RUNS"); do
  rm -f "$WORK"/enc/* "$WORK"/plain/*.cv3
  sync
  timed "$CLI" encrypt --password-file "$WORK/pw" "$WORK"/plain/*.txt >>"$WORK/enc.times"
  mv "$WORK"/plain/*.cv3 "$WORK/enc/"
  sync
  timed "$CLI" decrypt --password-file "$WORK/pw" "$WORK"/enc/*.cv3 >>"$WORK/dec.times"
  for f in "$WORK"/plain/*.txt; do
    cmp -s "$f" "$WORK/enc/$(basename "$f")" || { echo "round $round: $f differs" >&2; exit 1; }
  done
  echo "round $round: encrypt $(tail -1 "$WORK/enc.times") / decrypt $(tail -1 "$WORK/dec.times") (wall cpu, s)"
done

enc_wall=$(cut -d' ' -f1 "$WORK/enc.times" | median)
dec_wall=$(cut -d' ' -f1 "$WORK/dec.times" | median)
enc_cpu=$(cut -d' ' -f2 "$WORK/enc.times" | median)
dec_cpu=$(cut -d' ' -f2 "$WORK/dec.times" | median)
awk -v ew="$enc_wall" -v dw="$dec_wall" -v ec="$enc_cpu" -v dc="$dec_cpu" 'BEGIN {
  printf "median wall: encrypt %.2f s, decrypt %.2f s, ratio %.2f\n", ew, dw, ew / dw
  printf "median cpu:  encrypt %.2f s, decrypt %.2f s, ratio %.2f\n", ec, dc, ec / dc
}'
