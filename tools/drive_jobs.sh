#!/usr/bin/env bash
# Drives the real window on a virtual X display with xdotool, as a user would, through whole jobs:
# encrypts a file with a password, two key files and the engine at 40; meets the existing-file
# panel three times and uses each of its buttons (cancel, rename, crush); then decrypts the file
# back under another name and checks it byte for byte, and checks the encrypted files with
# corvane-cli. Saves pictures of the window for a person to read the report lines.
#
#   bash tools/drive_jobs.sh [BUILD_DIR] [PICTURE_DIR]   # defaults: build, a scratch folder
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
head -c 2048 /dev/urandom >"$files/red.key"
head -c 5000 /dev/urandom >"$files/green.key"
head -c 300000 /dev/urandom >"$files/secret.doc"
cp "$files/secret.doc" "$scratch/original.doc"
cli="$repo/${1:-build}/src/cli/corvane-cli"

cd "$files"
start_window "$program" "$files/secret.doc"

# Replaces the text of a field: click, select all, type.
retype() {
  click "$1" "$2" "$3" "$4"
  xdotool key ctrl+a
  xdotool type --delay 10 "$5"
  sleep 0.3
}
fail() { echo "FAILED: $*" >&2; /usr/bin/import -window "$window" "$pictures/failed.png"; exit 1; }
wait_for() {
  for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done
  fail "$1 did not appear"
}

CRYPT="12 534 360 80"; DECRYPT="376 534 360 80"
RENAME_FIELD="106 539 612 20"; RENAME="30 564 514 44"; CRUSH="552 564 167 20"; CANCEL="552 589 167 20"

click 88 396 555 20                     # the password field
xdotool type --delay 30 'correct horse'
click 24 689 100 20                     # Red key
choose_in_dialog "$files/red.key"
click 24 713 100 20                     # Green key
choose_in_dialog "$files/green.key"
click 20 634 674 20                     # the engine slider: to the end, then back to 40
xdotool key End
for _ in $(seq 23); do xdotool key Left; done
sleep 0.3

click $CRYPT                            # encrypts secret.doc into secret.doc.cv3
wait_for "$files/secret.doc.cv3"
sleep 1
/usr/bin/import -window "$window" "$pictures/encrypted.png"
cp "$files/secret.doc.cv3" "$scratch/first.cv3"

click $CRYPT                            # the output exists: the panel
click $CANCEL                           # cancel: nothing written
cmp -s "$files/secret.doc.cv3" "$scratch/first.cv3" || fail "cancel changed the file"

click $CRYPT
/usr/bin/import -window "$window" "$pictures/panel.png"
retype $RENAME_FIELD "copy.cv3"
click $RENAME                           # rename: a second encrypted file
wait_for "$files/copy.cv3"

click $CRYPT
click $CRUSH                            # crush: the first one is replaced
sleep 2
cmp -s "$files/secret.doc.cv3" "$scratch/first.cv3" && fail "crush did not replace the file"

retype 55 360 596 20 "$files/secret.doc.cv3"
click $DECRYPT                          # secret.doc exists: the panel again
retype $RENAME_FIELD "restored.doc"
click $RENAME
wait_for "$files/restored.doc"
sleep 1
/usr/bin/import -window "$window" "$pictures/decrypted.png"
cmp "$files/restored.doc" "$scratch/original.doc" || fail "the decrypted file differs"

# The window holds the key files open; the tool reads them once the window is closed.
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
printf 'correct horse' >"$scratch/pw"
for cv3 in secret.doc.cv3 copy.cv3; do
  "$cli" decrypt --password-file "$scratch/pw" --engine 40 --red "$files/red.key" \
    --green "$files/green.key" --output "$scratch/check" --force "$files/$cv3" 2>/dev/null ||
    fail "corvane-cli could not decrypt $cv3"
  cmp "$scratch/check" "$scratch/original.doc" || fail "$cv3 does not decrypt to the source"
done
echo "drove the jobs: encrypted, cancel, rename, crush, decrypted back; pictures in $pictures"
