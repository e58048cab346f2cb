#!/usr/bin/env bash
# The window started without a display: one line in both languages on standard error, a non-zero
# exit, and none of Qt's own abort. A platform that needs no display still starts.
#
#   no_display_test.sh CORVANE
set -uo pipefail
corvane=$1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expected="Corvane : la fenêtre a besoin d'une session de bureau ; corvane-cli fonctionne sans. / \
Corvane: the window needs a desktop session; corvane-cli works without one."

# Environment (beside an empty DISPLAY and WAYLAND_DISPLAY) | what the case means.
cases=(
  "|nothing set, as in a console or an SSH session"
  "QT_QPA_PLATFORM=xcb|X11 chosen by hand, no X server named"
  "QT_QPA_PLATFORM=wayland;xcb|both chosen by hand, neither named"
  "QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-0|X11 chosen, only Wayland named"
)
for row in "${cases[@]}"; do
  settings=${row%%|*}
  what=${row#*|}
  # shellcheck disable=SC2086 # the settings are words on purpose
  stderr=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $settings \
    timeout 20 "$corvane" 2>&1 >/dev/null)
  status=$?
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "$what: exit status $status"
  [ "$stderr" = "$expected" ] || fail "$what: standard error was '$stderr'"
done

# The offscreen platform needs no display: the window starts and runs until it is stopped.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 3 "$corvane" >/dev/null 2>&1
status=$?
[ "$status" -eq 124 ] || fail "offscreen: the window ended with status $status instead of running"

[ "$failures" -eq 0 ] || exit 1
echo "no-display checks passed"
