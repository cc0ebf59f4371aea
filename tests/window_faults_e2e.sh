#!/usr/bin/env bash
# The window where there is nothing to show it on: no display at all, and the X server going away
# under a running window. Each ends the program with one line on stderr and status 2, never a
# program running on invisibly or Xlib's own words and status.
set -u
binary=$1
. "$(dirname "$0")/xvfb_window.sh"

no_display="chroma80: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)"
for mode in --window --fullscreen; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$binary" "$mode" 2>"$work/err"
  status=$?
  if [ $status -eq 124 ]; then
    fail "$mode with no display still runs after 10 s"
  elif [ $status -eq 2 ] && [ "$(cat "$work/err")" = "$no_display" ]; then
    pass "$mode with no display: the message alone and status 2"
  else
    fail "$mode with no display: status $status, stderr: $(head -c 300 "$work/err")"
  fi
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

summary "window fault"
