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
. "$repo/tools/lib/xvfb.sh"
cleanup() {
  stop_xvfb
  rm -rf "$scratch/files"
  if [ -n "$given_pictures" ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT

start_xvfb

files="$scratch/files"
mkdir -p "$files"
head -c 1023 /dev/urandom >"$files/small.key"
head -c 4096 /dev/urandom >"$files/good.key"
head -c 10000 /dev/urandom >"$files/secret.doc"

cd "$files"
start_window "$program" "$files/secret.doc"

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
