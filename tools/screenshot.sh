#!/usr/bin/env bash
# Takes docs/screenshot.png: the window as it opens on a file given on the command line, on a
# virtual X display at 96 DPI. Needs Xvfb, xdotool and ImageMagick (tools/install-deps.sh --with-tests).
#
#   bash tools/screenshot.sh [BUILD_DIR]      # default: build
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
program="$repo/${1:-build}/src/app/corvane"
output="$repo/docs/screenshot.png"
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }

# Under /var/tmp, whose few entries keep the folder tree tidy.
scratch=$(mktemp -d /var/tmp/corvane-screenshot.XXXXXX)
. "$repo/tools/lib/xvfb.sh"
cleanup() {
  stop_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT

start_xvfb

# A small folder of files to show, the program started on one of them.
documents="$scratch/Documents"
mkdir -p "$documents/Archives" "$documents/Photos"
head -c 184320 /dev/zero >"$documents/annual-report.pdf"
head -c 51200 /dev/zero >"$documents/budget-2026.ods"
head -c 2048 /dev/zero >"$documents/notes.txt"
head -c 4096 /dev/zero >"$documents/red.key"
touch -d "2026-03-14 09:30" "$documents"/*

cd "$documents"
start_window "$program" "$documents/annual-report.pdf"

mkdir -p "$(dirname "$output")"
/usr/bin/import -window "$window" "$output"
echo "wrote $output ($(/usr/bin/identify -format '%wx%h' "$output"))"
