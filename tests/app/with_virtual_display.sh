#!/usr/bin/env bash
# Runs a command on a virtual X server of its own: Xvfb picks a free display itself (-displayfd),
# so runs started at the same moment, by this build or another, never share one.
#
#   bash tests/app/with_virtual_display.sh WIDTHxHEIGHT DPI COMMAND [ARGS...]
set -euo pipefail
size=$1 dpi=$2
shift 2
scratch=$(mktemp -d /var/tmp/corvane-display.XXXXXX)
Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi "$dpi" -nolisten tcp 3>"$scratch/display" \
  </dev/null >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
deadline=$((SECONDS + 10))
until [ -s "$scratch/display" ] || [ "$SECONDS" -ge "$deadline" ]; do
  sleep 0.1
done
[ -s "$scratch/display" ] || {
  echo "with_virtual_display.sh: gave up after 10 s waiting for Xvfb to name its display" >&2
  exit 1
}
export DISPLAY=":$(head -1 "$scratch/display")"
"$@"
