#!/usr/bin/env bash
# Times corvane-cli built for Linux against corvane-cli.exe built for Windows and run under Wine,
# on the same file in the same run: encryption and decryption, best of N runs each, with the peak
# memory of each run, and prints the Wine/Linux throughput ratios.
#
#   bench/windows_vs_linux.sh [--size-mib N] [--runs N] [--skip-build]
#
#   --size-mib N   size of the test file (default 1024)
#   --runs N       timed runs of each command; the best one counts (default 3)
#   --skip-build   use the build folders as they are
#
# Builds (Release): build-perf-linux for Linux, the windows-x64 preset (build-windows-x64) for
# Windows. TMPDIR is where the test files go; they are removed afterwards.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
LINUX_BUILD=$ROOT/build-perf-linux
SIZE_MIB=1024
RUNS=3
BUILD_IT=1
while [ $# -gt 0 ]; do
  case "$1" in
    --size-mib) SIZE_MIB=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --skip-build) BUILD_IT=0; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

if [ "$BUILD_IT" = 1 ]; then
  cmake -S "$ROOT" -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF \
    -DCORVANE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$LINUX_BUILD" --target corvane-cli
  (cd "$ROOT" && cmake --preset windows-x64 >/dev/null && cmake --build --preset windows-x64 --target corvane-cli)
fi
LINUX_CLI=$LINUX_BUILD/src/cli/corvane-cli
WINDOWS_CLI=$ROOT/build-windows-x64/src/cli/corvane-cli.exe
WINE=$(command -v /usr/lib/wine/wine64 || command -v wine)

WORK=$(mktemp -d)
export WINEPREFIX="$WORK/prefix" WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1

echo "Making a ${SIZE_MIB} MiB file..."
head -c $((SIZE_MIB * 1024 * 1024)) /dev/urandom >"$WORK/data"
printf 'a benchmark password\n' >"$WORK/pw"
head -c 4096 /dev/urandom >"$WORK/red.key"

# Best wall time (s) and the peak resident memory (KiB) of that run, for a command whose output
# file is $out.
best_of() {
  local out=$1; shift
  local best="" best_mem=""
  for _ in $(seq "$RUNS"); do
    rm -f "$out"
    sync
    cat "$WORK/data" "$WORK"/*.cv3 >/dev/null 2>&1 || true
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" 2>/dev/null
    read -r seconds mem <"$WORK/time"
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN{exit !(a<b)}'; then
      best=$seconds best_mem=$mem
    fi
  done
  echo "$best $best_mem"
}

common=(--password-file "$WORK/pw" --red "$WORK/red.key" --engine 17 --force)
read -r le lem < <(best_of "$WORK/data.cv3" "$LINUX_CLI" encrypt "${common[@]}" "$WORK/data")
mv "$WORK/data.cv3" "$WORK/linux.cv3"
read -r ld ldm < <(best_of "$WORK/linux.out" "$LINUX_CLI" decrypt "${common[@]}" \
  --output "$WORK/linux.out" "$WORK/linux.cv3")
cmp -s "$WORK/data" "$WORK/linux.out" || { echo "Linux round trip differs" >&2; exit 1; }
rm -f "$WORK/linux.out"
read -r we wem < <(best_of "$WORK/data.cv3" "$WINE" "$WINDOWS_CLI" encrypt "${common[@]}" "$WORK/data")
mv "$WORK/data.cv3" "$WORK/wine.cv3"
read -r wd wdm < <(best_of "$WORK/wine.out" "$WINE" "$WINDOWS_CLI" decrypt "${common[@]}" \
  --output "$WORK/wine.out" "$WORK/wine.cv3")
cmp -s "$WORK/data" "$WORK/wine.out" || { echo "Wine round trip differs" >&2; exit 1; }
# Each build decrypts what the other wrote.
"$LINUX_CLI" decrypt "${common[@]}" --output "$WORK/cross.out" "$WORK/wine.cv3" 2>/dev/null
cmp -s "$WORK/data" "$WORK/cross.out" || { echo "Linux cannot decrypt Wine's file" >&2; exit 1; }

awk -v mib="$SIZE_MIB" -v le="$le" -v ld="$ld" -v we="$we" -v wd="$wd" \
    -v lem="$lem" -v ldm="$ldm" -v wem="$wem" -v wdm="$wdm" 'BEGIN {
  printf "%-22s %10s %10s %12s\n", "", "seconds", "MiB/s", "peak MiB"
  printf "%-22s %10.2f %10.1f %12.1f\n", "encrypt, Linux", le, mib / le, lem / 1024
  printf "%-22s %10.2f %10.1f %12.1f\n", "encrypt, Wine", we, mib / we, wem / 1024
  printf "%-22s %10.2f %10.1f %12.1f\n", "decrypt, Linux", ld, mib / ld, ldm / 1024
  printf "%-22s %10.2f %10.1f %12.1f\n", "decrypt, Wine", wd, mib / wd, wdm / 1024
  printf "Wine/Linux throughput: encrypt %.2fx, decrypt %.2fx\n", le / we, ld / wd
}'
