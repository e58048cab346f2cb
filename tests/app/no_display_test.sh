#!/usr/bin/env bash
# The window started without a usable display: one line in both languages on standard error, exit
# status 1, and none of Qt's own abort. A display that is named but dead, or refuses this user (as
# after su), counts as none. A platform that needs no display still starts, and a display that
# answers starts the window.
#
#   no_display_test.sh CORVANE
#
# The refusing and the answering display is an Xvfb of the test's own, on a free display number
# (CORVANE_TEST_X_DISPLAY names one instead).
set -uo pipefail
corvane=$1
failures=0
scratch=$(mktemp -d /var/tmp/corvane-no-display.XXXXXX)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expected="Corvane : la fenêtre a besoin d'une session de bureau ; corvane-cli fonctionne sans. / \
Corvane: the window needs a desktop session; corvane-cli works without one."

# An X server that only lets in who holds its cookie.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -f "$scratch/server" add :0 . "$cookie" 2>/dev/null
Xvfb ${CORVANE_TEST_X_DISPLAY:+":$CORVANE_TEST_X_DISPLAY"} -displayfd 3 -auth "$scratch/server" \
  -nolisten tcp -screen 0 1280x1024x24 3>"$scratch/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
deadline=$((SECONDS + 10))
until [ -s "$scratch/display" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
[ -s "$scratch/display" ] || { echo "no_display_test.sh: Xvfb did not start" >&2; exit 1; }
live=":$(head -1 "$scratch/display")"
xauth -f "$scratch/cookie" add "$live" . "$cookie" 2>/dev/null
# A socket that no compositor listens on any more.
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$scratch/wayland-9"

# Environment (beside an empty DISPLAY, WAYLAND_DISPLAY and XDG_SESSION_TYPE) | what it means.
cases=(
  "|nothing set, as in a console or an SSH session"
  "QT_QPA_PLATFORM=xcb|X11 chosen by hand, no X server named"
  "QT_QPA_PLATFORM=wayland;xcb|both chosen by hand, neither named"
  "QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-0|X11 chosen, only Wayland named"
  "DISPLAY=:179|a display that no X server serves"
  "DISPLAY=$live XAUTHORITY=/dev/null|an X server that refuses the user, as after su"
  "DISPLAY=$live XAUTHORITY=$scratch/cookie QT_QPA_PLATFORM=wayland|Wayland chosen, X11 usable"
  "XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR=$scratch WAYLAND_DISPLAY=wayland-9|a dead Wayland socket"
  "QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$scratch/wayland-9|a dead Wayland socket by path"
)
for row in "${cases[@]}"; do
  settings=${row%%|*}
  what=${row#*|}
  # shellcheck disable=SC2086 # the settings are words on purpose
  stderr=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE $settings \
    timeout 20 "$corvane" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "$what: exit status $status"
  [ "$stderr" = "$expected" ] || fail "$what: standard error was '$stderr'"
done

# The X server with the user's cookie: the window starts and runs until it is stopped, also where
# a dead Wayland socket is named beside it.
for settings in "" "WAYLAND_DISPLAY=$scratch/wayland-9 XDG_SESSION_TYPE=wayland"; do
  # shellcheck disable=SC2086 # the settings are words on purpose
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$live" XAUTHORITY="$scratch/cookie" $settings \
    timeout 3 "$corvane" >/dev/null 2>&1
  status=$?
  [ "$status" -eq 124 ] || fail "X server with the cookie ($settings): the window ended with status $status"
done

# The offscreen platform needs no display: the window starts and runs until it is stopped.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 3 "$corvane" >/dev/null 2>&1
status=$?
[ "$status" -eq 124 ] || fail "offscreen: the window ended with status $status instead of running"

# Qt's own options are not read from the command line: they would be a file's name. Taken by Qt,
# "-platform xcb" would abort for want of an X server.
for arguments in "-platform xcb" "-- -platform xcb"; do
  # shellcheck disable=SC2086 # the arguments are words on purpose
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 3 "$corvane" $arguments \
    >/dev/null 2>&1
  status=$?
  [ "$status" -eq 124 ] || fail "corvane $arguments: the window ended with status $status"
done

[ "$failures" -eq 0 ] || exit 1
echo "no-display checks passed"
