#!/usr/bin/env bash
# Full screen under Xvfb at 1920x1080 and 1366x768: the picture is fitted cell by cell, every cell
# the same number of pixels, so every line of the crosshatch is as thick as its twins (measured in
# the screenshot) and all 40 and 25 are there; the red field lights every pixel; --aspect 4:3
# keeps the CRT's shape with black at the sides; --integer keeps whole-number scaling with square
# pixels. Each is also compared pixel for pixel with the program's own PNG, cell by cell. Also: the
# title names the screen, and the window opens at the largest whole size and keeps to 1:1.
set -u
binary=$1
probe=$2
. "$(dirname "$0")/xvfb_window.sh"

expected "" menu
expected "key r" red
expected "key x" crosshatch
expected "key c" bars

# Esc back to the menu, and Esc on the menu ends the program.
stop() {
  xdotool key Escape Escape
  ends_with 0 "$1 ends by Esc"
}

# full_screen_at SIZE CELL_X CELL_Y CELL_WIDTH CELL_HEIGHT: the default full screen there.
full_screen_at() {
  local size=$1
  shift
  start_xvfb "$size"
  start --fullscreen
  xdotool key r
  eventually "\"$probe\" every $window aa0000" "$size: the red field lights every pixel"
  xdotool key x
  looks_like_cells crosshatch "$size: the crosshatch cell by cell, $3x$4 a cell" "$@"
  eventually "\"$probe\" lines $window" "$size: every crosshatch line as thick as its twins"
  stop "$size full screen"
}

full_screen_at 1920x1080 0 2 24 43
full_screen_at 1366x768 3 9 17 30

start --fullscreen
xdotool key r
eventually 'title=$(xdotool getwindowname "$window"); echo "$title"; [ "$title" = "chroma80 - Red field" ]' \
  "the title names the screen"
stop "the titled full screen"

start --fullscreen --aspect 4:3
xdotool key x
looks_like_cells crosshatch "1366x768 --aspect 4:3: 13x30 cells in a 4:3 frame" 163 9 13 30
eventually "\"$probe\" lines $window" "--aspect 4:3: every line as thick as its twins"
stop "--aspect 4:3"

start_xvfb 1920x1080
start --fullscreen --aspect 4:3
xdotool key x
looks_like_cells crosshatch "--aspect 4:3: 18x43 cells, black bars at the sides" 240 2 18 43
stop "--aspect 4:3"

start --fullscreen --integer
xdotool key c
looks_like bars "--integer: 1440x800, each pixel 2x2, centred on black" 240 140 1440 800
stop --integer

start --fullscreen --integer --aspect 4:3
xdotool key x
looks_like_cells crosshatch "--integer --aspect 4:3: columns 2 pixels, rows 43 a cell" \
  240 2 18 43
stop "--integer --aspect 4:3"

start --window
looks_like menu "a window on 1920x1080: the picture at twice its size" 0 0 1440 800
xdotool key Escape
ends_with 0 "the window ends by Esc"

start --window --aspect 4:3
xdotool key x
eventually "xdotool getwindowgeometry $window | grep -q 'Geometry: 1440x1075'" \
  "--window --aspect 4:3 opens as large as the display allows: 1440x1075"
looks_like_cells crosshatch "--window --aspect 4:3: 18x43 cells" 0 0 18 43
stop "--window --aspect 4:3"

# Made smaller than 1:1, the window goes back to its least size, and no line is lost.
start --window
xdotool key x
xdotool windowsize "$window" 500 300
least() {
  local size
  size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
  set -- $size
  echo "${1}x${2}"
  [ "$1" -ge 720 ] && [ "$2" -ge 400 ]
}
eventually least "resized to 500x300, the window stays at least 720x400"
eventually "\"$probe\" lines $window" "resized to 500x300: all 40 and 25 lines"
stop "the resized window"

summary "full screen"
