#!/usr/bin/env bash
# The Win32 window on a 144-DPI display (150 %): in a Wine prefix of its own set to that density,
# every control sits at its place scaled by 1.5 and every caption still fits; on a 1280x1024
# screen, too short for the scaled window, its title bar stays on the screen.
#
#   bash tests/app/win32_window_dpi_test.sh WINDOW_TEST.exe
set -euo pipefail
test_program=$(realpath "$1")
scratch=$(mktemp -d /var/tmp/corvane-dpi.XXXXXX)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  CORVANE_EXPECT_DPI=144
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
# The prefix was made without a display: its desktop process is ended, so the test's window gets
# one on the virtual display.
wineserver -k 2>/dev/null || true
wineserver -w
bash "$(dirname "$0")/with_virtual_display.sh" 1920x1400 144 wine "$test_program" \
  --gtest_filter='Win32WindowTest.EveryControlIsScaledToTheDensity:WindowSuite.EveryControlIsWhereTheLayoutPutsItWithItsCaption:WindowSuite.EveryCaptionFitsItsControl:WindowSuite.HideTogglesRecreateTheFieldInPlaceWithItsText'
bash "$(dirname "$0")/with_virtual_display.sh" 1280x1024 144 wine "$test_program" \
  --gtest_filter='WindowSuite.WindowIsFixedPlacedAndTitled'
