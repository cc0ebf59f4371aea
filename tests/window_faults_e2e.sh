#!/usr/bin/env bash
# The window where there is nothing to show it on: no display at all, and the X server going away
# under a running window. Each ends the program with one line on stderr and status 2, never a
# program running on invisibly or Xlib's own words and status.
set -u
binary=$1
work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
xvfb=
cleanup() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# See window_e2e.sh: the system libraries SDL loads leave allocations behind at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export SDL_AUDIODRIVER=dummy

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

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
"$binary" --window 2>"$work/err" &
program=$!
if timeout 20 xdotool search --sync --name '^chroma80' >/dev/null; then
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null
  xvfb=
  for _ in $(seq 1 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$program" 2>/dev/null; then
    fail "the program runs on after its X server went away"
    kill "$program"
  else
    wait "$program"
    status=$?
    lost="chroma80: lost the display (the X server closed the connection)"
    if [ $status -eq 2 ] && [ "$(cat "$work/err")" = "$lost" ]; then
      pass "the X server going away: the message alone and status 2"
    else
      fail "the X server going away: status $status, stderr: $(head -c 300 "$work/err")"
    fi
  fi
else
  fail "no window appeared"
  kill "$program"
fi

[ $failures -eq 0 ] && echo "all window fault checks passed" || echo "$failures window fault checks failed"
exit $((failures > 0))
