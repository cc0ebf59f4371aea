#!/usr/bin/env bash
# Full screen on a 1920x1080 display under Xvfb: by default the picture fills the display edge to
# edge, nearest pixel, its columns and rows spread evenly; --aspect 4:3 keeps the CRT's shape with
# black at the sides; --integer keeps whole-number scaling with square pixels. Each is compared
# pixel for pixel with the program's own PNG spread over the expected box. Also: the title names
# the screen, and a still screen wakes the program for nothing.
set -u
binary=$1
probe=$2
. "$(dirname "$0")/xvfb_window.sh"
start_xvfb 1920x1080

expected "" menu
expected "key r" red
expected "key x" crosshatch
expected "key c" bars

# Esc back to the menu, and Esc on the menu ends the program.
stop() {
  xdotool key Escape Escape
  ends_with 0 "$1 ends by Esc"
}

start --fullscreen
xdotool key r
looks_like red "full screen: the red field covers every pixel of 1920x1080" 0 0 1920 1080
title=$(xdotool getwindowname "$window")
[ "$title" = "chroma80 - Red field" ] && pass "the title names the screen" || fail "title: $title"
still_screen_sleeps "the still red field"
xdotool key x
looks_like crosshatch "full screen: the crosshatch spread evenly, 2 or 3 pixels a column" \
  0 0 1920 1080
stop --fullscreen

start --fullscreen --aspect 4:3
xdotool key x
looks_like crosshatch "--aspect 4:3: 1440x1080, black bars at the sides" 240 0 1440 1080
stop "--aspect 4:3"

start --fullscreen --integer
xdotool key c
looks_like bars "--integer: 1440x800, each pixel 2x2, centred" 240 140 1440 800
stop --integer

start --fullscreen --integer --aspect 4:3
xdotool key x
looks_like crosshatch "--integer --aspect 4:3: columns 2 pixels, rows spread to 1080" \
  240 0 1440 1080
stop "--integer --aspect 4:3"

start --window
looks_like menu "a window on 1920x1080: the picture at twice its size" 0 0 1440 800
xdotool key Escape
ends_with 0 "the window ends by Esc"

summary "full screen"
