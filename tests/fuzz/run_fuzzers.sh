#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# then runs each for a bounded time, seeded with the golden files and the kept corpus.
#
#   tests/fuzz/run_fuzzers.sh [SECONDS_PER_TARGET [GOLDEN_DIR]]
#
# SECONDS_PER_TARGET defaults to 60, GOLDEN_DIR to the repository's tests/golden. The build
# goes to build-hostile-fuzz (CORVANE_FUZZ_BUILD overrides it). Any crash, leak, timeout or
# out-of-memory input makes the script fail; it stays in the build's fuzz-artifacts/<target>/ and
# the script says where. The checkout is never written: whoever fixes the fault copies the input
# into tests/corpus/<target>/, where the replay tests run it in every build from then on, and
# commits it with the fix. A summary line per target ends the output.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
golden=${2:-$repo/tests/golden}
build=${CORVANE_FUZZ_BUILD:-$repo/build-hostile-fuzz}

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "run_fuzzers.sh: the time per target must be a whole number of seconds" >&2
  exit 2
fi
if [ ! -f "$golden/MANIFEST.txt" ]; then
  echo "run_fuzzers.sh: no golden files in $golden" >&2
  exit 2
fi
golden=$(cd "$golden" && pwd)

echo "== Building the fuzz targets (clang, libFuzzer, ASan, UBSan) in $build"
mkdir -p "$build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON -DCORVANE_SANITIZE=ON \
  -DCORVANE_BUILD_GUI=OFF -DCORVANE_GOLDEN_DIR="$golden" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j 2 --target fuzz_decrypt fuzz_text

# Seeds of the decryption target: each golden file behind the byte that picks its case (the order
# of MANIFEST.txt), then the kept inputs.
seeds="$build/fuzz-seeds"
rm -rf "$seeds"
mkdir -p "$seeds/decrypt" "$seeds/text"
index=0
while read -r line; do
  case "$line" in '#'* | '') continue ;; esac
  cv3=$(sed -n 's/^cv3=\([^ ]*\).*/\1/p' <<<"$line")
  { printf "\\$(printf '%03o' "$index")"; cat "$golden/$cv3"; } >"$seeds/decrypt/golden-$index"
  index=$((index + 1))
done <"$golden/MANIFEST.txt"
cp "$golden"/*.pw "$seeds/text/"
for target in decrypt text; do
  if compgen -G "$repo/tests/corpus/$target/*" >/dev/null; then
    cp "$repo/tests/corpus/$target/"* "$seeds/$target/"
  fi
done

declare -A max_len=([decrypt]=262144 [text]=4096)
summary=()
failed=0
for target in decrypt text; do
  work="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target"
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  log="$build/fuzz-$target.log"
  echo "== fuzz_$target for $seconds s (log: $log)"
  status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
    -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$work" "$seeds/$target" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  corpus=$(find "$work" -type f | wc -l)
  found=$(find "$artifacts" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed=1
    tail -40 "$log" >&2
    for input in "$artifacts"/*; do
      [ -f "$input" ] || continue
      echo "fuzz_$target: found $input: copy it into tests/corpus/$target/ with its fix" >&2
    done
    summary+=("fuzz_$target: FAILED (exit $status) after ${runs:-?} inputs, $found input(s) in $artifacts")
  else
    summary+=("fuzz_$target: ${runs:-?} inputs in $seconds s, ${coverage:-cov: ?}, corpus $corpus, no crash")
  fi
done

echo "== Fuzzing summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
