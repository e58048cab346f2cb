#!/usr/bin/env bash
# Takes docs/screenshot.png: the window as it opens on a file given on the command line, on a
# virtual X display at 96 DPI. Needs Xvfb, xdotool and ImageMagick (tools/install-deps.sh).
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
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x800x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done

# A small folder of files to show, the program started on one of them.
documents="$scratch/Documents"
mkdir -p "$documents/Archives" "$documents/Photos"
head -c 184320 /dev/zero >"$documents/annual-report.pdf"
head -c 51200 /dev/zero >"$documents/budget-2026.ods"
head -c 2048 /dev/zero >"$documents/notes.txt"
head -c 4096 /dev/zero >"$documents/red.key"
touch -d "2026-03-14 09:30" "$documents"/*

cd "$documents"
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb "$program" "$documents/annual-report.pdf" \
  >/dev/null 2>&1 &
app_pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Corvane$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 2  # the folder views fill in the background

mkdir -p "$(dirname "$output")"
/usr/bin/import -window "$window" "$output"
echo "wrote $output ($(/usr/bin/identify -format '%wx%h' "$output"))"
