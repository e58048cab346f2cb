#!/usr/bin/env bash
# Drives the real window on a virtual X display with xdotool, as a user would: types a password,
# toggles Hide, chooses a red key that is too small and then one that is long enough, selects
# "Crypter/Décrypter ici :" and presses CRYPT without a folder, then deletes a file through the
# list's "Supprimer" menu. Saves a picture after the key steps and after the menu opened, for a
# person to read the messages, and checks the deletion itself.
#
#   bash tools/drive_window.sh [BUILD_DIR] [PICTURE_DIR]   # defaults: build, a scratch folder
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
program="$repo/${1:-build}/src/app/corvane"
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }
scratch=$(mktemp -d /var/tmp/corvane-drive.XXXXXX)
given_pictures=${2:-}
pictures=${given_pictures:-$scratch/pictures}
mkdir -p "$pictures"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch/files"
  if [ -n "$given_pictures" ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT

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

files="$scratch/files"
mkdir -p "$files"
head -c 1023 /dev/urandom >"$files/small.key"
head -c 4096 /dev/urandom >"$files/good.key"
head -c 10000 /dev/urandom >"$files/secret.doc"

cd "$files"
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb "$program" "$files/secret.doc" >/dev/null 2>&1 &
app_pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Corvane$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"

# Clicks the centre of a control given by its place in the window: x y width height.
click() {
  xdotool mousemove $((X + $1 + $3 / 2)) $((Y + $2 + $4 / 2)) click "${5:-1}"
  sleep 0.5
}
choose_in_dialog() {
  sleep 1
  xdotool type --delay 20 "$1"
  xdotool key Return
  sleep 1
}

click 88 396 555 20                     # the password field
xdotool type --delay 30 'hunter2 secret'
click 651 396 33 20                     # Hide: the password shows
click 24 689 100 20                     # Red key
choose_in_dialog "$files/small.key"     # refused: two messages
click 24 689 100 20
choose_in_dialog "$files/good.key"      # accepted
click 648 689 33 20                     # the red key's Hide: its path shows
click 16 451 16 20                      # "Crypter/Décrypter ici :"
click 12 534 360 80                     # CRYPT: asks for a folder
/usr/bin/import -window "$window" "$pictures/after-keys.png"

# The list is sorted by name: good.key, secret.doc, small.key; lines are 12 units high.
click 247 117 100 12 1                  # small.key: the file field names it
click 247 117 100 12 3                  # the menu opens at the pointer
/usr/bin/import -window root "$pictures/menu.png"
xdotool mousemove_relative 20 8 click 1 # "Supprimer"
sleep 0.5
if [ -e "$files/small.key" ]; then
  echo "FAILED: small.key is still there" >&2
  exit 1
fi
echo "drove the window; pictures in $pictures"
