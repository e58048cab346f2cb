#!/usr/bin/env bash
# Times `corvane-cli encrypt` and `corvane-cli decrypt` against `dd bs=1M conv=fsync` (a copy
# synced to the disk: the fastest a program that syncs its output can be) on the same file, in
# one run, and prints each one's speed as a ratio of the synced copy's, with the spread.
#
#   bench/synced_copy_ratio.sh [--size-mib N] [--runs N] [--keys] [--skip-build]
#
#   --size-mib N   size of the test file (default 1024)
#   --runs N       rounds; each round runs dd, encrypt and decrypt once, in that order (default 5)
#   --keys         encrypt and decrypt with three key files of 1 MiB
#   --skip-build   use the build folder as it is
#
# Environment: BUILD_DIR (default build-perf beside this folder), TMPDIR (where the test files go,
# default /var/tmp; it must be on the disk, not a tmpfs; they are removed afterwards).
#
# Before every timed command its output is removed, the disk is settled (`sync`, then 1 s) and
# its input is read once (page cache warm), so that no command pays for the one before. The
# figures are medians over the rounds; "spread" is the fastest and slowest run. A ratio of 1.00
# is as fast as the synced copy; "per byte" counts the bytes written (the encrypted file is
# slightly larger than the source).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build-perf}
SIZE_MIB=1024
RUNS=5
KEYS=0
BUILD_IT=1
while [ $# -gt 0 ]; do
  case "$1" in
    --size-mib) SIZE_MIB=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --keys) KEYS=1; shift ;;
    --skip-build) BUILD_IT=0; shift ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

for tool in cmp awk dd sort; do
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

PARENT=${TMPDIR:-/var/tmp}
if [ "$(stat -f -c %T "$PARENT")" = tmpfs ]; then
  echo "$PARENT is a tmpfs: set TMPDIR to a folder on the disk" >&2
  exit 1
fi
WORK=$(mktemp -d "$PARENT/corvane-synced.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
NEED_MIB=$((SIZE_MIB * 4 + 64))
FREE_MIB=$(df -Pm "$WORK" | awk 'NR == 2 {print $4}')
if [ "$FREE_MIB" -lt "$NEED_MIB" ]; then
  echo "not enough free disk space in $PARENT ($FREE_MIB MiB, needed $NEED_MIB MiB)" >&2
  exit 1
fi
cd "$WORK"

echo "== Machine"
echo "cores: $(nproc); CPU: $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
echo "files in $WORK ($(df -P "$WORK" | awk 'NR == 2 {print $1}'), $(stat -f -c %T "$WORK"))"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

head -c $((SIZE_MIB * 1048576)) /dev/urandom >src
printf 'benchmark password' >pw
KEY_ARGS=()
if [ "$KEYS" = 1 ]; then
  for key in red green blue; do head -c 1048576 /dev/urandom >"$key.key"; done
  KEY_ARGS=(--red red.key --green green.key --blue blue.key)
fi
"$CLI" encrypt --password-file pw "${KEY_ARGS[@]}" --output src.cv3 src >/dev/null 2>&1
SRC_BYTES=$(stat -c %s src)
CV3_BYTES=$(stat -c %s src.cv3)

# timed INPUT OUTPUT COMMAND...: one settled run; prints its wall time in seconds.
timed() {
  local input=$1 output=$2 start end
  shift 2
  rm -f "$output"
  sync
  sleep 1
  cat "$input" >/dev/null
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

# A first round that is not counted: on a virtual machine the first writes after the test files
# were made are often two to three times slower for all three commands alike (memory the host had
# taken back is faulted in again), which says nothing about any of them.
echo "== Warm-up round (not counted)"
printf '%-6s %9s %9s %9s\n' "" dd encrypt decrypt
printf '%-6s %9s %9s %9s\n' warm-up "$(timed src dd.out dd if=src of=dd.out bs=1M conv=fsync status=none)" \
  "$(timed src enc.out "$CLI" encrypt --password-file pw "${KEY_ARGS[@]}" --output enc.out src)" \
  "$(timed src.cv3 dec.out "$CLI" decrypt --password-file pw "${KEY_ARGS[@]}" --output dec.out src.cv3)"

DD=() ENC=() DEC=()
echo "== $RUNS rounds on a $SIZE_MIB MiB file$([ "$KEYS" = 1 ] && echo ", three key files")"
printf '%-6s %9s %9s %9s %8s\n' round dd encrypt decrypt load
for round in $(seq "$RUNS"); do
  DD+=("$(timed src dd.out dd if=src of=dd.out bs=1M conv=fsync status=none)")
  ENC+=("$(timed src enc.out "$CLI" encrypt --password-file pw "${KEY_ARGS[@]}" --output enc.out src)")
  DEC+=("$(timed src.cv3 dec.out "$CLI" decrypt --password-file pw "${KEY_ARGS[@]}" --output dec.out src.cv3)")
  printf '%-6s %9s %9s %9s %8s\n' "$round" "${DD[-1]}" "${ENC[-1]}" "${DEC[-1]}" \
    "$(cut -d' ' -f1 /proc/loadavg)"
done
cmp -s src dec.out || { echo "decrypted file differs from the source" >&2; exit 1; }
rm -f dd.out enc.out dec.out

# stats T...: "median min max" of the times.
stats() {
  printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END {
    m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f", m, t[1], t[NR] }'
}
read -r DD_MED DD_MIN DD_MAX <<<"$(stats "${DD[@]}")"
read -r ENC_MED ENC_MIN ENC_MAX <<<"$(stats "${ENC[@]}")"
read -r DEC_MED DEC_MIN DEC_MAX <<<"$(stats "${DEC[@]}")"

echo "== Medians of $RUNS (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-30s %8s %8s %15s %8s %10s %9s\n' run median MiB/s "spread (s)" width "vs dd" "per byte"
# row NAME MEDIAN MIN MAX BYTES_WRITTEN
row() {
  awk -v n="$1" -v m="$2" -v lo="$3" -v hi="$4" -v bytes="$5" -v dd="$DD_MED" -v src="$SRC_BYTES" '
    BEGIN {
      ratio = n == "dd bs=1M conv=fsync" ? "" : sprintf("%.2fx", dd / m)
      per_byte = n == "dd bs=1M conv=fsync" ? "" : sprintf("%.2fx", dd / m * bytes / src)
      printf "%-30s %8.3f %8.0f %7.3f-%-7.3f %8.3f %10s %9s\n", n, m, bytes / 1048576 / m, lo, hi,
             hi - lo, ratio, per_byte
    }'
}
row "dd bs=1M conv=fsync" "$DD_MED" "$DD_MIN" "$DD_MAX" "$SRC_BYTES"
row "corvane encrypt" "$ENC_MED" "$ENC_MIN" "$ENC_MAX" "$CV3_BYTES"
row "corvane decrypt" "$DEC_MED" "$DEC_MIN" "$DEC_MAX" "$SRC_BYTES"
echo "(vs dd: the synced copy's median time over the job's; width: slowest minus fastest run)"
