#!/usr/bin/env bash
# Drives the Windows program (corvane.exe) under Wine on a virtual X display with xdotool, as a
# user would: types a password, chooses two key files in the system's file chooser, sets the
# engine to 40, presses CRYPT; meets the existing-file panel and uses cancel, rename and crush;
# decrypts back and compares byte for byte; checks that a wrong password changes nothing; then
# has the Linux corvane-cli decrypt what the window wrote. Saves the window's picture into
# docs/windows-window.png when asked to.
#
#   bash tools/drive_windows_window.sh [WINDOWS_BUILD_DIR] [LINUX_BUILD_DIR] [--screenshot]
#     defaults: build-windows-x64 and build
#
# Without a window manager, Wine makes the window's inner area the X window itself, so the
# places of the layout are the click positions.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
in_repo() { case $1 in /*) echo "$1" ;; *) echo "$repo/$1" ;; esac; }
program="$(in_repo "${1:-build-windows-x64}")/src/app/corvane.exe"
cli="$(in_repo "${2:-build}")/src/cli/corvane-cli"
screenshot=${3:-}
[ -f "$program" ] || { echo "no program at $program: build the windows-x64 preset first" >&2; exit 1; }
[ -x "$cli" ] || { echo "no corvane-cli at $cli: build the Linux programs first" >&2; exit 1; }

scratch=$(mktemp -d /var/tmp/corvane-wine-drive.XXXXXX)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all LANG=C.UTF-8
# The window is 798 pixels high: the screen must hold it whole.
export XVFB_SCREEN=1280x1024x24
. "$repo/tools/lib/xvfb.sh"
cleanup() {
  stop_xvfb
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

wineboot -i >/dev/null 2>&1
wineserver -w
start_xvfb

files="$scratch/files"
mkdir -p "$files"
head -c 2048 /dev/urandom >"$files/red.key"
head -c 5000 /dev/urandom >"$files/green.key"
head -c 300000 /dev/urandom >"$files/secret.doc"
cp "$files/secret.doc" "$scratch/original.doc"
win() { winepath -w "$1" 2>/dev/null; }

fail() {
  echo "FAILED: $*" >&2
  /usr/bin/import -window root "$scratch/failed.png" 2>/dev/null &&
    cp "$scratch/failed.png" /var/tmp/corvane-wine-drive-failed.png &&
    echo "picture of the screen: /var/tmp/corvane-wine-drive-failed.png" >&2
  exit 1
}
wait_for() {
  for _ in $(seq 150); do [ -e "$1" ] && return 0; sleep 0.1; done
  fail "$1 did not appear"
}
# Replaces the text of a field: click, select all, type.
retype() {
  click "$1" "$2" "$3" "$4"
  xdotool key ctrl+a 2>/dev/null
  xdotool type --delay 10 "$5" 2>/dev/null
  sleep 0.3
}
# Wine's file chooser: its "File name" field sits about 45 pixels above its bottom edge; it takes
# the path in Windows form. Done when the chooser has closed.
choose_in_wine_dialog() {
  local dialog=""
  for _ in $(seq 100); do
    dialog=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || fail "the chooser \"$1\" did not open"
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/DIALOG_/')"
  xdotool mousemove $((DIALOG_X + DIALOG_WIDTH / 2)) $((DIALOG_Y + DIALOG_HEIGHT - 45)) click 1
  sleep 0.3
  xdotool key ctrl+a 2>/dev/null
  xdotool type --delay 15 "$(win "$2")"
  xdotool key Return
  for _ in $(seq 100); do
    [ -z "$(xdotool search --name "$1" 2>/dev/null || true)" ] && return 0
    sleep 0.1
  done
  fail "the chooser \"$1\" did not close"
}

# The window's state, read from its pixels: the signature of a region of the inner area. The
# region inside the Crush button shows part of DECRYPT's picture while the window is idle and the
# button while the panel is shown; the progress bar is empty when no job runs; the English pane
# changes with every message.
signature() {
  /usr/bin/import -window "$window" -crop "${3}x${4}+$1+$2" -depth 8 rgb:- 2>/dev/null | md5sum
}
PANEL_PROBE="560 568 150 12"; BAR_PROBE="16 778 717 10"; PANE_PROBE="375 481 353 45"
# Waits (up to about 30 s) for the panel to show, or for the idle window: no panel, empty bar.
wait_for_state() {
  local panel bar
  for _ in $(seq 300); do
    panel=$(signature $PANEL_PROBE)
    if [ "$1" = panel ]; then
      [ "$panel" != "$idle_panel" ] && return 0
    else
      bar=$(signature $BAR_PROBE)
      [ "$panel" = "$idle_panel" ] && [ "$bar" = "$idle_bar" ] && return 0
    fi
    sleep 0.1
  done
  fail "the window did not come to its $1 state"
}
# Clicks a control and waits for a new message in the English pane.
click_for_message() {
  local before
  before=$(signature $PANE_PROBE)
  click "$@"
  for _ in $(seq 300); do
    [ "$(signature $PANE_PROBE)" != "$before" ] && return 0
    sleep 0.1
  done
  fail "no message after the click at $1,$2"
}

CRYPT="12 534 360 80"; DECRYPT="376 534 360 80"; PASSWORD="88 396 555 20"; FILE="55 360 596 20"
RENAME_FIELD="106 539 612 20"; RENAME="30 564 514 44"; CRUSH="552 564 167 20"; CANCEL="552 589 167 20"

cd "$files"
start_window wine "$program" "$(win "$files/secret.doc")"
[ "$WIDTH" = 749 ] && [ "$HEIGHT" = 798 ] || fail "the window is ${WIDTH}x$HEIGHT, not 749x798"
idle_panel=$(signature $PANEL_PROBE)
idle_bar=$(signature $BAR_PROBE)

click $PASSWORD
xdotool type --delay 30 'correct horse'
click 24 689 100 20                     # Red key
choose_in_wine_dialog "Choose Red key" "$files/red.key"
click 24 713 100 20                     # Green key
choose_in_wine_dialog "Choose Green key" "$files/green.key"
click 20 634 674 20                     # the engine slider: to the end, then back to 40
xdotool key End
for _ in $(seq 23); do xdotool key Left; done
sleep 0.3

click $CRYPT                            # encrypts secret.doc into secret.doc.cv3
wait_for "$files/secret.doc.cv3"
wait_for_state idle
cp "$files/secret.doc.cv3" "$scratch/first.cv3"

click $CRYPT                            # the output exists: the panel
wait_for_state panel
click $CANCEL                           # cancel: nothing written
wait_for_state idle
cmp -s "$files/secret.doc.cv3" "$scratch/first.cv3" || fail "cancel changed the file"

click $CRYPT
wait_for_state panel
retype $RENAME_FIELD "copy.cv3"
click $RENAME                           # rename: a second encrypted file
wait_for "$files/copy.cv3"
wait_for_state idle

click $CRYPT
wait_for_state panel
click $CRUSH                            # crush: the first one is replaced
wait_for_state idle
cmp -s "$files/secret.doc.cv3" "$scratch/first.cv3" && fail "crush did not replace the file"

retype $PASSWORD "wrong horse"          # a wrong password: its message, nothing written
retype $FILE "$(win "$files/copy.cv3")"
click_for_message $DECRYPT
wait_for_state idle
[ -e "$files/copy" ] && fail "a wrong password wrote an output"

retype $PASSWORD "correct horse"
retype $FILE "$(win "$files/secret.doc.cv3")"
click $DECRYPT                          # secret.doc exists: the panel again
wait_for_state panel
retype $RENAME_FIELD "restored.doc"
click $RENAME
wait_for "$files/restored.doc"
wait_for_state idle
cmp "$files/restored.doc" "$scratch/original.doc" || fail "the decrypted file differs"
cmp "$files/secret.doc" "$scratch/original.doc" || fail "the source changed"
if [ "$screenshot" = --screenshot ]; then
  # From the file field back to the folder tree, then up and down again: the user's change of
  # folder fills the list, for a fuller picture.
  click $FILE
  xdotool key shift+Tab shift+Tab Up Down 2>/dev/null
  sleep 1
  /usr/bin/import -window "$window" "$repo/docs/windows-window.png"
fi

# The window holds the key files open; the tool reads them once the window is closed.
# Closed as a user does, with Alt+F4 (the banner clicked first, so the window has the keyboard).
click 10 10 728 53
xdotool key alt+F4 2>/dev/null
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "Alt+F4 did not close the window"
wineserver -w
app_pid=""
printf 'correct horse' >"$scratch/pw"
for cv3 in secret.doc.cv3 copy.cv3; do
  "$cli" decrypt --password-file "$scratch/pw" --engine 40 --red "$files/red.key" \
    --green "$files/green.key" --output "$scratch/check" --force "$files/$cv3" 2>/dev/null ||
    fail "corvane-cli could not decrypt $cv3"
  cmp "$scratch/check" "$scratch/original.doc" || fail "$cv3 does not decrypt to the source"
done
echo "drove corvane.exe under Wine: encrypted, cancel, rename, crush, wrong password, decrypted back; corvane-cli agrees"
