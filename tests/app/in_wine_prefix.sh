#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, on a virtual X display of its own at
# the given size and density: the prefix's desktop starts on that display, and no other test's
# console or window shares its Wine server.
#
#   bash tests/app/in_wine_prefix.sh WIDTHxHEIGHT DPI PROGRAM.exe [ARGS...]
set -euo pipefail
size=$1 dpi=$2
shift 2
program=$(realpath "$1")
shift
scratch=$(mktemp -d /var/tmp/corvane-wine.XXXXXX)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
if [ "$dpi" != 96 ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
fi
# The prefix was made without a display: its desktop process is ended, so the program's window
# gets one on the virtual display.
wineserver -k 2>/dev/null || true
wineserver -w
bash "$(dirname "$0")/with_virtual_display.sh" "$size" "$dpi" wine "$program" "$@"
