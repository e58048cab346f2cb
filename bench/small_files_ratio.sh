#!/usr/bin/env bash
# Many small files: times one `corvane-cli encrypt` call on 500 files of 1-20 KB with every
# processor (its jobs side by side), the same call held to one processor (`taskset -c 0`), and one
# `corvane-cli decrypt` call on their encrypted forms with every processor, in the same run. Prints
# the medians, with the load beside each figure, and two ratios: one processor / every processor
# (encryption), and encryption / decryption. Every file must come back as it was.
#
#   bench/small_files_ratio.sh [--files N] [--runs N] [--settle S] [--skip-build]
#
#   --files N      number of files (default 500), of 1024 to 20480 bytes each
#   --runs N       rounds; each round runs the three calls (default 3)
#   --settle S     before each call, wait up to S seconds (default 30) for the 1-minute load to
#                  fall below 1.5: the calls before it raise it too
#   --skip-build   use the build folder as it is
#
# Environment: BUILD_DIR (default build-perf beside this folder), TMPDIR (where the files go,
# default /var/tmp; they are removed afterwards). The figures are medians over the rounds, wall
# time and processor time (user + system) apart; beside each, `uptime`'s load averages (1, 5 and
# 15 minutes) taken just before the call that gave it. When the 1-minute load before any call is
# at or above 1.5 the machine was busy with other work: the ratios are printed, but said not to be
# a result. The file sizes are the same from run to run (a fixed seed).
set -euo pipefail
export LC_ALL=C  # a decimal point in the times and loads, whatever the locale

ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib/small_files.sh
. "$ROOT/bench/lib/small_files.sh"
BUILD=${BUILD_DIR:-$ROOT/build-perf}
FILES=500
RUNS=3
SETTLE=30
BUILD_IT=1
LOADED=1.5
while [ $# -gt 0 ]; do
  case "$1" in
    --files) FILES=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --settle) SETTLE=$2; shift 2 ;;
    --skip-build) BUILD_IT=0; shift ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

for tool in cmp awk head sort taskset uptime nproc; do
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
printf '%s' "$SMALL_FILES_PASSWORD" >"$WORK/pw"
make_small_files "$WORK/plain" "$FILES"
echo "== $FILES files, $(du -sk "$WORK/plain" | cut -f1) KiB, $RUNS rounds, $(nproc) processors"

# `uptime`'s three load averages, as "1min 5min 15min".
load() { uptime | sed 's/.*load average: *//; s/,//g'; }
# Waits up to $SETTLE seconds for the 1-minute load to fall below the limit.
settle() {
  local waited=0
  while [ "$waited" -lt "$SETTLE" ] &&
    awk -v l="$(load | cut -d' ' -f1)" -v m="$LOADED" 'BEGIN { exit !(l >= m) }'; do
    sleep 5
    waited=$((waited + 5))
  done
}
# Runs one call after the load settled; appends "wall cpu load1 load5 load15" (seconds) to the
# file $1. The call must succeed; its messages are dropped.
timed() {
  local out=$1
  shift
  settle
  local before status=0
  before=$(load)
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>"$WORK/time.out" || status=$?
  [ "$status" = 0 ] || { echo "failed (exit status $status): $*" >&2; exit 1; }
  awk -v t="$(cat "$WORK/time.out")" -v l="$before" 'BEGIN { split(t, v, " ");
    printf "%.3f %.3f %s\n", v[1], v[2] + v[3], l }' >>"$out"
}
# The row of file $1 whose column $2 is the median (the middle one of the sorted rounds).
median_row() { sort -n -k "$2,$2" "$1" | awk '{ r[NR] = $0 } END { print r[int((NR + 1) / 2)] }'; }

: >"$WORK/enc.times"
: >"$WORK/enc1.times"
: >"$WORK/dec.times"
for round in $(seq "$RUNS"); do
  rm -f "$WORK"/enc/* "$WORK"/plain/*.cv3
  sync
  timed "$WORK/enc1.times" taskset -c 0 "$CLI" encrypt --password-file "$WORK/pw" "$WORK"/plain/*.txt
  rm -f "$WORK"/plain/*.cv3
  sync
  timed "$WORK/enc.times" "$CLI" encrypt --password-file "$WORK/pw" "$WORK"/plain/*.txt
  mv "$WORK"/plain/*.cv3 "$WORK/enc/"
  sync
  timed "$WORK/dec.times" "$CLI" decrypt --password-file "$WORK/pw" "$WORK"/enc/*.cv3
  for f in "$WORK"/plain/*.txt; do
    cmp -s "$f" "$WORK/enc/$(basename "$f")" || { echo "round $round: $f differs" >&2; exit 1; }
  done
  echo "round $round (wall s, cpu s, load before):" \
    "encrypt all cores $(tail -1 "$WORK/enc.times")" \
    "/ one core $(tail -1 "$WORK/enc1.times")" \
    "/ decrypt $(tail -1 "$WORK/dec.times")"
done

# One figure: "<what>: <median> s (load a b c)", from column $3 (1 wall, 2 cpu) of file $2.
figure() {
  median_row "$2" "$3" | awk -v what="$1" -v c="$3" '{
    printf "  %-28s %7.2f s   (load %s %s %s)\n", what, $c, $3, $4, $5 }'
}
echo "== Medians of $RUNS rounds, each with the load taken just before the call that gave it"
echo "wall time:"
figure "encrypt, all $(nproc) cores" "$WORK/enc.times" 1
figure "encrypt, one core" "$WORK/enc1.times" 1
figure "decrypt, all $(nproc) cores" "$WORK/dec.times" 1
echo "processor time:"
figure "encrypt, all $(nproc) cores" "$WORK/enc.times" 2
figure "encrypt, one core" "$WORK/enc1.times" 2
figure "decrypt, all $(nproc) cores" "$WORK/dec.times" 2

enc=$(median_row "$WORK/enc.times" 1 | cut -d' ' -f1)
enc1=$(median_row "$WORK/enc1.times" 1 | cut -d' ' -f1)
dec=$(median_row "$WORK/dec.times" 1 | cut -d' ' -f1)
highest=$(cat "$WORK"/*.times | awk '$3 > m { m = $3 } END { printf "%.2f", m }')
echo "ratios of the median wall times (load now $(load)):"
awk -v e="$enc" -v e1="$enc1" -v d="$dec" 'BEGIN {
  printf "  encrypt, one core / all cores: %.2fx\n", e1 / e
  printf "  encrypt / decrypt, all cores:  %.2fx\n", e / d
}'
if awk -v h="$highest" -v m="$LOADED" 'BEGIN { exit !(h >= m) }'; then
  echo "NOT A RESULT: the 1-minute load was $highest before a call (at or above $LOADED):"
  echo "the machine was busy with other work, and these ratios cannot be trusted."
  echo "Run again on a quiet machine."
else
  echo "The 1-minute load was below $LOADED before every call (at most $highest)."
fi
