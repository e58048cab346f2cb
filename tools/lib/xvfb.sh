# Shared by the scripts that run the real window on a virtual X display: sourced, not run.
#
#   start_xvfb                      starts Xvfb at 96 DPI on a free display (screen size from
#                                   XVFB_SCREEN, default 1280x800x24), exports DISPLAY
#   start_window PROGRAM [ARGS...]  starts the window in the background; sets app_pid, window,
#                                   and X, Y (the inner area's top-left corner on the screen)
#   click X Y WIDTH HEIGHT [BUTTON] clicks the centre of a control given by its place
#   choose_in_dialog PATH           types a path into the open file dialog and accepts it
#   stop_xvfb                       ends the window and Xvfb (call it from the EXIT trap)

xvfb_pid=""
app_pid=""
window=""

start_xvfb() {
  local display=99
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  Xvfb ":$display" -screen 0 "${XVFB_SCREEN:-1280x800x24}" -dpi 96 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
  done
}

start_window() {
  env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb "$@" >/dev/null 2>&1 &
  app_pid=$!
  for _ in $(seq 100); do
    window=$(xdotool search --name '^Corvane$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
  sleep 2  # the folder views fill in the background
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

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

stop_xvfb() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
