#!/usr/bin/env bash
# Times an encryption in the window against the command-line tool on the same file: on Linux the
# Qt window against corvane-cli, under Wine corvane.exe against corvane-cli.exe. The window runs
# on a virtual X display of its own and is driven with xdotool: started on the file, the password
# typed, then CRYPT clicked; its time runs from the click until the output file appears (the job
# writes under another name and gives the output its name once the last byte is written). Best of
# N runs of each; prints the window/tool ratio and the load.
#
#   bench/window_vs_tool.sh [--size-mb N] [--runs N] [--only linux|wine] [--display :N]
#
#   --size-mb N    size of the test file in MB (default 200)
#   --runs N       timed runs of each; the best one counts (default 3)
#   --only P       time one platform only
#   --display :N   the virtual display to use (default :57)
#
# Uses the programs as built: build/ (Linux, with the window) and build-windows-x64/ (the
# windows-x64 preset). TMPDIR is where the test file goes; it is removed afterwards.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZE_MB=200
RUNS=3
ONLY=""
DISPLAY_NAME=":57"
while [ $# -gt 0 ]; do
  case "$1" in
    --size-mb) SIZE_MB=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --only) ONLY=$2; shift 2 ;;
    --display) DISPLAY_NAME=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

WORK=$(mktemp -d)
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b == "" || a < b) }'; }
load() { uptime | sed 's/.*load average: //'; }

# The best time of the tool encrypting the file.
time_tool() {
  local best="" start took
  for _ in $(seq "$RUNS"); do
    rm -f "$WORK/data.cv3"
    start=$(now)
    "$@" encrypt --password-file "$WORK/pw" --force "$WORK/data" >/dev/null 2>&1
    took=$(seconds_since "$start")
    [ -f "$WORK/data.cv3" ] || { echo "the tool wrote no output" >&2; exit 1; }
    smaller "$took" "$best" && best=$took
  done
  echo "$best"
}

# The best time of the window encrypting the file, from CRYPT's click to the output's name.
# The window's inner area is the X window itself (no window manager): layout places are clicks.
time_window() {
  local window="" best="" start took
  env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb "$@" >/dev/null 2>&1 &
  app_pid=$!
  for _ in $(seq 600); do
    window=$(xdotool search --name '^Corvane$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
  sleep 3  # the folder views fill in the background
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + 88 + 277)) $((Y + 396 + 10)) click 1  # the password field
  sleep 0.5
  xdotool type --delay 20 "a benchmark password"
  for _ in $(seq "$RUNS"); do
    rm -f "$WORK/data.cv3"
    sleep 2  # the list has seen the output go; the window is idle
    xdotool mousemove $((X + 12 + 180)) $((Y + 534 + 40))  # CRYPT
    start=$(now)
    xdotool click 1
    until [ -e "$WORK/data.cv3" ]; do
      sleep 0.01
      awk -v s="$(seconds_since "$start")" 'BEGIN { exit !(s > 600) }' && {
        echo "the window wrote no output" >&2
        exit 1
      }
    done
    took=$(seconds_since "$start")
    smaller "$took" "$best" && best=$took
  done
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  echo "$best"
}

report() {
  awk -v name="$1" -v w="$2" -v t="$3" -v mb="$SIZE_MB" -v load="$4" 'BEGIN {
    printf "%-6s %d MB: window %.2f s, tool %.2f s, window/tool %.2fx (load %s)\n",
      name, mb, w, t, w / t, load
  }'
}

Xvfb "$DISPLAY_NAME" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$DISPLAY_NAME
for _ in $(seq 50); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done

head -c $((SIZE_MB * 1000 * 1000)) /dev/urandom >"$WORK/data"
printf 'a benchmark password\n' >"$WORK/pw"
cd "$WORK"

if [ "$ONLY" != wine ]; then
  tool=$(time_tool "$ROOT/build/src/cli/corvane-cli")
  window=$(time_window "$ROOT/build/src/app/corvane" "$WORK/data")
  report Linux "$window" "$tool" "$(load)"
fi
if [ "$ONLY" != linux ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  data=$(winepath -w "$WORK/data" 2>/dev/null)
  tool=$(time_tool wine "$ROOT/build-windows-x64/src/cli/corvane-cli.exe")
  window=$(time_window wine "$ROOT/build-windows-x64/src/app/corvane.exe" "$data")
  report Wine "$window" "$tool" "$(load)"
fi
