#!/usr/bin/env bash
# Builds Corvane in Release, runs the engine's Google benchmarks, then times whole corvane-cli runs
# against `openssl enc -aes-256-ctr -pbkdf2` and `cp` on the same file in the same run, and prints
# the figures and the ratios.
#
#   bench/run_benchmarks.sh [--size-mib N] [--runs N] [--with-4gib] [--skip-build] [--skip-micro]
#
#   --size-mib N   size of the test file (default 1024)
#   --runs N       timed runs of each command; the best one counts (default 3)
#   --with-4gib    also encrypt and decrypt a 4 GiB file for the peak-memory figure
#   --skip-build   use the build folder as it is
#   --skip-micro   skip the Google benchmarks
#
# Environment: BUILD_DIR (default build-perf beside this folder), TMPDIR (where the test files go;
# they are removed afterwards). Each timed command starts with its output removed, no write
# pending on the disk and its input read once (page cache warm); the output goes to the same disk
# as the input. The best of the runs counts, as other work on the machine and first touches of
# fresh memory on a virtual machine can slow any single run.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build-perf}
SIZE_MIB=1024
RUNS=3
WITH_4GIB=0
BUILD_IT=1
MICRO=1
while [ $# -gt 0 ]; do
  case "$1" in
    --size-mib) SIZE_MIB=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --with-4gib) WITH_4GIB=1; shift ;;
    --skip-build) BUILD_IT=0; shift ;;
    --skip-micro) MICRO=0; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

for tool in openssl cmp awk dd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time (Debian package 'time')" >&2; exit 1; }

if [ "$BUILD_IT" = 1 ]; then
  echo "== Build (Release) in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF \
    -DCORVANE_BUILD_BENCH=ON >/dev/null
  cmake --build "$BUILD" --target corvane-cli corvane_bench >/dev/null
fi
CLI=$BUILD/src/cli/corvane-cli

echo "== Machine"
echo "cores: $(nproc); CPU: $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
echo "vector path of the generator: $(grep -o -w -m1 -E 'avx512f' /proc/cpuinfo || grep -o -w -m1 avx2 /proc/cpuinfo || echo scalar)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$MICRO" = 1 ]; then
  echo "== Google benchmarks"
  "$BUILD/bench/corvane_bench" --benchmark_min_time=0.5
fi

# Test files: the source, three key files of 1 MiB, passwords of 8, 100 and 1000 characters.
NEED_MIB=$((SIZE_MIB * 4 + 64))
[ "$WITH_4GIB" = 1 ] && NEED_MIB=$((NEED_MIB > 4096 * 3 + 64 ? NEED_MIB : 4096 * 3 + 64))
WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FREE_MIB=$(df -Pm "$WORK" | awk 'NR == 2 {print $4}')
echo "== Files in $WORK (free: $FREE_MIB MiB, needed: $NEED_MIB MiB)"
if [ "$FREE_MIB" -lt "$NEED_MIB" ]; then
  echo "not enough free disk space" >&2
  exit 1
fi
cd "$WORK"
head -c $((SIZE_MIB * 1048576)) /dev/urandom >src
for key in red green blue; do head -c 1048576 /dev/urandom >"$key.key"; done
printf 'benchmark password' >pw
for n in 8 100 1000; do
  awk -v n="$n" 'BEGIN { srand(n); for (i = 0; i < n; i++) printf "%c", 97 + int(rand() * 26) }' >"pw$n"
done
printf 'x' >one

BYTES=$((SIZE_MIB * 1048576))
KEYS=(--red red.key --green green.key --blue blue.key)

# best_time INPUT OUTPUT COMMAND...: the best wall time of $RUNS runs, each with OUTPUT removed,
# the disk's pending writes done (so that no run pays for the one before) and INPUT read once.
best_time() {
  local input=$1 output=$2 best="" t start end
  shift 2
  for _ in $(seq "$RUNS"); do
    rm -f "$output"
    sync
    cat "$input" >/dev/null
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

# peak_kib COMMAND...: the maximum resident set size of one run, in KiB.
peak_kib() {
  /usr/bin/time -f '%M' -o rss.txt "$@" >/dev/null 2>&1
  cat rss.txt
}

mbps() { awk -v b="$BYTES" -v t="$1" 'BEGIN { printf "%.0f", b / 1048576 / t }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }

echo "== Whole runs on a $SIZE_MIB MiB file (best of $RUNS)"
T_CP=$(best_time src cp.out cp src cp.out)
T_DD=$(best_time src dd.out dd if=src of=dd.out bs=1M conv=fsync status=none)
T_SSL_ENC=$(best_time src ssl.enc openssl enc -aes-256-ctr -pbkdf2 -pass file:pw -in src -out ssl.enc)
openssl enc -aes-256-ctr -pbkdf2 -pass file:pw -in src -out ssl.enc
T_SSL_DEC=$(best_time ssl.enc ssl.dec openssl enc -d -aes-256-ctr -pbkdf2 -pass file:pw -in ssl.enc -out ssl.dec)
rm -f ssl.enc ssl.dec cp.out dd.out

T_ENC=$(best_time src cv.enc "$CLI" encrypt --password-file pw --output cv.enc src)
"$CLI" encrypt --password-file pw --output cv.enc --force src >/dev/null 2>&1
T_DEC=$(best_time cv.enc cv.dec "$CLI" decrypt --password-file pw --output cv.dec cv.enc)
"$CLI" decrypt --password-file pw --output cv.dec --force cv.enc >/dev/null 2>&1
cmp -s src cv.dec || { echo "decrypted file differs from the source" >&2; exit 1; }
RSS_ENC=$(peak_kib "$CLI" encrypt --password-file pw --output cv.enc --force src)
RSS_DEC=$(peak_kib "$CLI" decrypt --password-file pw --output cv.dec --force cv.enc)
rm -f cv.enc cv.dec

T_ENC3=$(best_time src cv3.enc "$CLI" encrypt --password-file pw "${KEYS[@]}" --output cv3.enc src)
"$CLI" encrypt --password-file pw "${KEYS[@]}" --output cv3.enc --force src >/dev/null 2>&1
T_DEC3=$(best_time cv3.enc cv3.dec "$CLI" decrypt --password-file pw "${KEYS[@]}" --output cv3.dec cv3.enc)
"$CLI" decrypt --password-file pw "${KEYS[@]}" --output cv3.dec --force cv3.enc >/dev/null 2>&1
cmp -s src cv3.dec || { echo "decrypted file (three keys) differs from the source" >&2; exit 1; }
rm -f cv3.enc cv3.dec

printf '%-34s %9s %9s %18s\n' "run" "seconds" "MiB/s" "vs openssl (speed)"
printf '%-34s %9s %9s %18s\n' "cp" "$T_CP" "$(mbps "$T_CP")" ""
printf '%-34s %9s %9s %18s\n' "dd bs=1M conv=fsync (synced copy)" "$T_DD" "$(mbps "$T_DD")" ""
printf '%-34s %9s %9s %18s\n' "openssl enc -aes-256-ctr -pbkdf2" "$T_SSL_ENC" "$(mbps "$T_SSL_ENC")" "1.00"
printf '%-34s %9s %9s %18s\n' "openssl enc -d (decrypt)" "$T_SSL_DEC" "$(mbps "$T_SSL_DEC")" "1.00"
printf '%-34s %9s %9s %18s\n' "corvane encrypt" "$T_ENC" "$(mbps "$T_ENC")" "$(ratio "$T_ENC" "$T_SSL_ENC")"
printf '%-34s %9s %9s %18s\n' "corvane decrypt" "$T_DEC" "$(mbps "$T_DEC")" "$(ratio "$T_DEC" "$T_SSL_DEC")"
printf '%-34s %9s %9s %18s\n' "corvane encrypt, three key files" "$T_ENC3" "$(mbps "$T_ENC3")" "$(ratio "$T_ENC3" "$T_SSL_ENC")"
printf '%-34s %9s %9s %18s\n' "corvane decrypt, three key files" "$T_DEC3" "$(mbps "$T_DEC3")" "$(ratio "$T_DEC3" "$T_SSL_DEC")"
echo "peak resident memory ($SIZE_MIB MiB): encrypt $((RSS_ENC / 1024)) MiB, decrypt $((RSS_DEC / 1024)) MiB"
echo "(a speed ratio of 1.00 or more is as fast as openssl or faster; the target with three key files is 0.80)"
echo "(corvane syncs its output to the disk before renaming it into place; openssl and cp do not)"

echo "== Decrypting a 1-byte file, whole process (20 runs)"
for n in 8 100 1000; do
  "$CLI" encrypt --password-file "pw$n" --output "one$n.cv3" one >/dev/null 2>&1
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 3 --runs 20 --export-json "one$n.json" \
      --prepare "rm -f one$n.out" \
      "$CLI decrypt --password-file pw$n --output one$n.out one$n.cv3" >/dev/null 2>&1
    awk -v n="$n" -F'[:,]' '/"mean"/ {m = $2} /"min"/ {b = $2}
      END { printf "password of %4d characters: best %.1f ms, mean %.1f ms (hyperfine)\n", n, b * 1000, m * 1000 }' \
      "one$n.json"
    continue
  fi
  best="" sum=0
  for _ in $(seq 20); do
    rm -f "one$n.out"
    start=$(date +%s%N)
    "$CLI" decrypt --password-file "pw$n" --output "one$n.out" "one$n.cv3" >/dev/null 2>&1
    end=$(date +%s%N)
    us=$(((end - start) / 1000))
    sum=$((sum + us))
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  awk -v n="$n" -v b="$best" -v s="$sum" \
    'BEGIN { printf "password of %4d characters: best %.1f ms, mean %.1f ms\n", n, b / 1000, s / 20000 }'
done

if [ "$WITH_4GIB" = 1 ]; then
  echo "== Peak resident memory with a 4 GiB file"
  rm -f src
  head -c $((4096 * 1048576)) /dev/urandom >src4
  RSS4_ENC=$(peak_kib "$CLI" encrypt --password-file pw --output big.cv3 src4)
  RSS4_DEC=$(peak_kib "$CLI" decrypt --password-file pw --output big.out big.cv3)
  cmp -s src4 big.out || { echo "decrypted 4 GiB file differs from the source" >&2; exit 1; }
  echo "peak resident memory (4096 MiB): encrypt $((RSS4_ENC / 1024)) MiB, decrypt $((RSS4_DEC / 1024)) MiB"
  rm -f src4 big.cv3 big.out
fi
