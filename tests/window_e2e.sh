#!/usr/bin/env bash
# chroma80 in a real window under Xvfb: keys sent with xdotool, the window's pixels compared with
# the program's own PNG of each screen, and closing the window ending the process.
set -u
binary=$1
probe=$2
. "$(dirname "$0")/xvfb_window.sh"
start_xvfb 1024x768

expected "" menu
expected "key c" bars
expected "key c
key Down" crosshatch
expected "key F8" blue
expected "key Ctrl+Right" text

start --window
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
ends_with 0 "Esc on the menu ends with status 0"

start --window
xdotool key x
looks_like crosshatch "x: the crosshatch, before the window is closed"
"$probe" close "$window"
ends_with 0 "closing the window ends the process cleanly"

start --fullscreen
xdotool getwindowgeometry "$window" | grep -q "Geometry: 1024x768" && pass "--fullscreen covers the display" ||
  fail "--fullscreen: $(xdotool getwindowgeometry "$window" | tail -1)"
xdotool key Escape
ends_with 0 "--fullscreen ends by Esc"

summary window
