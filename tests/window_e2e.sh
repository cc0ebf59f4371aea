#!/usr/bin/env bash
# chroma80 in a real window under Xvfb: keys sent with xdotool, the window's pixels compared with
# the program's own PNG of each screen, and closing the window ending the process.
set -u
binary=$1
probe=$2
work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
cleanup() { kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# The program's own pictures, from scripted runs.
expected() { printf '%s\ndump %s\n' "$1" "$work/$2.png" | "$binary" --script - >/dev/null; }
expected "" menu
expected "key c" bars
expected "key c
key Down" crosshatch
expected "key F8" blue
expected "key Ctrl+Right" text

# In sanitizer builds, the X11 and D-Bus libraries that SDL loads leave small allocations behind
# at exit (in libdbus and in modules already unloaded); they are not chroma80's, so leak checking
# is off for the window runs only. Memory errors are still caught.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

start() {
  SDL_AUDIODRIVER=dummy "$binary" "${1:---window}" >"$work/out" 2>&1 &
  program=$!
  window=$(xdotool search --sync --name '^chroma80$' | head -1)
  xdotool windowfocus --sync "$window"
  sleep 0.3
}
looks_like() {
  local name=$1 what=$2
  for _ in $(seq 1 20); do
    if "$probe" compare "$window" "$work/$name.png" 2>"$work/why"; then pass "$what"; return; fi
    sleep 0.1
  done
  fail "$what: $(head -3 "$work/why" | tr '\n' ' ')"
}

start
[ -n "$window" ] && pass "the window opens" || fail "no window"
looks_like menu "the menu, pixel for pixel"
xdotool key c
looks_like bars "c: colour bars"
xdotool key Down
looks_like crosshatch "Down: crosshatch, its lines unbroken"
xdotool key F8
looks_like blue "F8 acts as B: blue field"
xdotool key ctrl+Right
looks_like text "Ctrl+Right acts as T: the text screen"
xdotool key Escape
looks_like menu "Esc: back to the menu"
xdotool key Escape
for _ in $(seq 1 30); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
wait "$program"; status=$?
[ $status -eq 0 ] && pass "Esc on the menu ends with status 0" || fail "Esc on the menu: status $status"

start
xdotool key x
sleep 0.3
"$probe" close "$window"
for _ in $(seq 1 30); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program" 2>/dev/null; then
  fail "closing the window left the process running"
  kill "$program"
else
  wait "$program"; status=$?
  [ $status -eq 0 ] && pass "closing the window ends the process cleanly" || fail "close: status $status"
fi

start --fullscreen
xdotool getwindowgeometry "$window" | grep -q "Geometry: 1024x768" && pass "--fullscreen covers the display" ||
  fail "--fullscreen: $(xdotool getwindowgeometry "$window" | tail -1)"
xdotool key Escape
wait "$program"; status=$?
[ $status -eq 0 ] && pass "--fullscreen ends by Esc" || fail "--fullscreen: status $status"

[ $failures -eq 0 ] && echo "all window checks passed" || echo "$failures window checks failed"
exit $((failures > 0))
