#!/usr/bin/env bash
# The Win32 window on a 144-DPI display (150 %): every control sits at its place scaled by 1.5 and
# every caption still fits; on a 1280x1024 screen, too short for the window at 150 %, the window is
# drawn smaller so that all of it, title bar to progress bar, is on the screen.
#
#   bash tests/app/win32_window_dpi_test.sh WINDOW_TEST.exe
set -euo pipefail
export CORVANE_EXPECT_DPI=144
here=$(dirname "$0")
bash "$here/in_wine_prefix.sh" 1920x1400 144 "$1" \
  --gtest_filter='Win32WindowTest.EveryControlIsScaledToTheDensity:WindowSuite.EveryControlIsWhereTheLayoutPutsItWithItsCaption:WindowSuite.EveryCaptionFitsItsControl:WindowSuite.HideTogglesRecreateTheFieldInPlaceWithItsText'
bash "$here/in_wine_prefix.sh" 1280x1024 144 "$1" \
  --gtest_filter='WindowSuite.WindowIsFixedPlacedAndTitled'
