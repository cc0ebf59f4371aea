#!/usr/bin/env bash
# The window where there is nothing to show it on: no display at all, the X server going away
# under a running window, a Wayland compositor that never answers. Each ends the program with one
# line on stderr and status 2 (or, for the compositor, opens the window on X where there is an X
# server), never a program running on invisibly or waiting for ever, nor Xlib's own words and
# status.
set -u
binary=$1
. "$(dirname "$0")/xvfb_window.sh"

# refuses LINE "WHAT" SECONDS COMMAND...: COMMAND ends within SECONDS, with status 2 and LINE alone
# on stderr.
refuses() {
  local line=$1 what=$2 bound=$3
  shift 3
  timeout "$bound" "$@" 2>"$work/err"
  local status=$?
  if [ $status -eq 124 ]; then
    fail "$what: still runs after $bound s"
  elif [ $status -eq 2 ] && [ "$(cat "$work/err")" = "$line" ]; then
    pass "$what: the message alone and status 2"
  else
    fail "$what: status $status, stderr: $(head -c 300 "$work/err")"
  fi
}

no_display="chroma80: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)"
for mode in --window --fullscreen; do
  refuses "$no_display" "$mode with no display" 10 \
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$binary" "$mode"
done

start_xvfb 1024x768
start --window
if [ -n "$window" ]; then
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null
  xvfb=
  lost="chroma80: lost the display (the X server closed the connection)"
  ends_with 2 "the X server going away ends the program with status 2"
  [ "$(cat "$work/out")" = "$lost" ] && pass "... and says so in one line" ||
    fail "the X server going away: $(head -c 300 "$work/out")"
else
  fail "no window appeared"
fi

# Signals end the window's program as they end any other, not as Esc on the menu does.
start_xvfb 1024x768
# (SIGINT is not tried: a shell starts background jobs with it ignored.)
for signal in TERM HUP; do
  start --window
  kill -s "$signal" "$program"
  ends_with $((128 + $(kill -l "$signal"))) "SIG$signal ends the window's program by that signal"
done

# A compositor that takes the connection and never answers (a stopped or wedged one).
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
python3 -c 'import socket, sys
listener = socket.socket(socket.AF_UNIX)
listener.bind(sys.argv[1])
listener.listen()
held = []
while True:
    held.append(listener.accept()[0])' "$XDG_RUNTIME_DIR/chroma80-silent" &
silent=$!
trap 'kill "$silent" 2>/dev/null; cleanup' EXIT
# Its socket is there before anything tries it, or the checks below would meet no compositor.
for _ in $(seq 1 300); do [ -S "$XDG_RUNTIME_DIR/chroma80-silent" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/chroma80-silent" ] || fail "the silent compositor's socket never came"
refuses "chroma80: cannot open a window: the Wayland compositor (WAYLAND_DISPLAY=chroma80-silent) does not answer and DISPLAY is unset" \
  "a compositor that never answers and no X display" 60 \
  env -u DISPLAY -u SDL_VIDEODRIVER WAYLAND_DISPLAY=chroma80-silent "$binary" --window --no-sound
WAYLAND_DISPLAY=chroma80-silent start --window --no-sound
[ -n "$window" ] && pass "a compositor that never answers and an X display: the window opens on X" ||
  fail "no X window with a silent compositor beside the X server"
xdotool key Escape
ends_with 0 "and Esc ends it"

summary "window fault"
