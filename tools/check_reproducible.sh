#!/usr/bin/env bash
# Builds the checked-out commit twice, from two clones in different folders, the second later,
# with another umask and time zone, and compares what a release ships, byte for byte:
#   linux:   corvane, corvane-cli (README's build command) and the .deb (cpack -G DEB)
#   windows: corvane.exe, corvane-cli.exe, the zip, the installer and SHA256SUMS (windows-x64)
# Prints the SHA-256 of each artefact in both builds; exits 1 if any differs.
#
#   tools/check_reproducible.sh [--keep] [--cli-only] [--cache] [linux] [windows]
#
#   linux, windows   what to build and compare (default: both)
#   --cli-only       the Windows part builds and compares corvane-cli.exe alone (much shorter)
#   --keep           keep the two clones and their builds (their folder is printed)
#   --cache          compile through ccache (CCACHE_DIR as set), shared by both clones: much
#                    shorter, but the second build may take the first one's objects, so it checks
#                    the linking and the packages, not the compiler's output; and ccache hands the
#                    compiler relative paths, which end up in the Linux programs' debug information
#                    and build ID, so their hashes (and the .deb's) are not those of a release
#
# Only committed work is built (the clones take HEAD). Without --cache the compiler cache is off,
# so that each build compiles everything itself: both parts took 23 minutes on a busy 2-core
# machine.
# diffoscope (Debian package) shows where two differing files differ.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
keep=0
cli_only=0
cache=0
parts=()
for arg in "$@"; do
  case "$arg" in
    --keep) keep=1 ;;
    --cli-only) cli_only=1 ;;
    --cache) cache=1 ;;
    linux | windows) parts+=("$arg") ;;
    *) echo "usage: check_reproducible.sh [--keep] [--cli-only] [--cache] [linux] [windows]" >&2; exit 2 ;;
  esac
done
[ "${#parts[@]}" -gt 0 ] || parts=(linux windows)
commit=$(git -C "$repo" rev-parse HEAD)
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "check_reproducible.sh: uncommitted changes are not built; checking $commit" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-reproducible.XXXXXX")
if [ "$keep" = 1 ]; then
  echo "== The clones and builds stay in $work"
else
  trap 'rm -rf "$work"' EXIT
fi
# Two places that differ in depth and name.
clones=("$work/first/corvane" "$work/second/elsewhere/deeper/src")
unset SOURCE_DATE_EPOCH
if [ "$cache" = 1 ] && command -v ccache >/dev/null; then
  # Paths under the work folder are hashed relative to the build folder, the same in both clones.
  export CCACHE_BASEDIR=$work CCACHE_NOHASHDIR=1 CMAKE_CXX_COMPILER_LAUNCHER=ccache \
    CMAKE_C_COMPILER_LAUNCHER=ccache
  unset CCACHE_DISABLE
else
  export CCACHE_DISABLE=1
  unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
fi

# build CLONE: the parts asked for, as README says to build them.
build() {
  local clone=$1
  git clone -q --no-hardlinks "$repo" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  cd "$clone"
  if [[ " ${parts[*]} " == *" linux "* ]]; then
    cmake -S . -B build -G Ninja -DCORVANE_BUILD_TESTS=OFF >build.log
    cmake --build build >>build.log
    (cd build && cpack -G DEB >>../build.log)
  fi
  if [[ " ${parts[*]} " == *" windows "* ]]; then
    cmake --preset windows-x64 -DCORVANE_BUILD_TESTS=OFF >build-windows.log
    if [ "$cli_only" = 1 ]; then
      cmake --build --preset windows-x64 --target corvane-cli >>build-windows.log
    else
      cmake --build --preset windows-x64 >>build-windows.log
    fi
  fi
}

# artefacts CLONE: the files to compare, relative to the clone, one a line.
artefacts() {
  local clone=$1
  (
    cd "$clone"
    if [[ " ${parts[*]} " == *" linux "* ]]; then
      printf '%s\n' build/src/app/corvane build/src/cli/corvane-cli build/corvane_*.deb build/SHA256SUMS
    fi
    if [[ " ${parts[*]} " == *" windows "* ]]; then
      echo build-windows-x64/src/cli/corvane-cli.exe
      if [ "$cli_only" = 0 ]; then
        printf '%s\n' build-windows-x64/src/app/corvane.exe build-windows-x64/corvane-*-windows-x64.zip \
          build-windows-x64/corvane-*-installer.exe build-windows-x64/SHA256SUMS
      fi
    fi
  )
}

echo "== First build of $commit in ${clones[0]} ($(date -u +%H:%M:%S) UTC)"
(umask 022 && TZ=UTC build "${clones[0]}")
echo "== Second build in ${clones[1]} ($(date -u +%H:%M:%S) UTC, umask 002, time zone Pacific/Auckland)"
(umask 002 && TZ=Pacific/Auckland build "${clones[1]}")

echo "== SHA-256 of each artefact in both builds"
different=0
while read -r file; do
  first=$(sha256sum <"${clones[0]}/$file" | cut -d' ' -f1)
  if [ ! -f "${clones[1]}/$file" ]; then
    echo "DIFFERS $file: missing in the second build"
    different=1
    continue
  fi
  second=$(sha256sum <"${clones[1]}/$file" | cut -d' ' -f1)
  if [ "$first" = "$second" ]; then
    echo "same    $first  $file"
  else
    echo "DIFFERS $file: $first / $second"
    different=1
  fi
done < <(artefacts "${clones[0]}")
if [ "$different" = 1 ]; then
  echo "== FAILED: the two builds differ (diffoscope FILE1 FILE2 shows where; --keep keeps them)" >&2
  exit 1
fi
echo "== Both builds are identical"
