#!/usr/bin/env bash
# chroma80 in a real window under Xvfb: keys and the mouse sent with xdotool, the window's pixels
# compared with the program's own PNG of each screen, and closing the window ending the process.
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
"$probe" cover "$window"
looks_like crosshatch "covered by another window and uncovered: the crosshatch drawn again"
"$probe" close "$window"
ends_with 0 "closing the window ends the process cleanly"

# The mouse: a left click on the right half is Down, on the left half Up; a notch of the wheel
# (buttons 4 and 5) one step, wherever the pointer is; a right click is Esc. In the window the
# pictures are compared; in full screen, the title names the screen.
# click BUTTON HALF: the button clicked over the middle of the window's left or right half.
click() {
  local width height
  eval "$(xdotool getwindowgeometry --shell "$window")"
  width=$WIDTH height=$HEIGHT
  local x=$((width / 4))
  [ "$2" = right ] && x=$((width * 3 / 4))
  xdotool mousemove --window "$window" "$x" $((height / 2)) click "$1"
}
titled() {
  eventually "[ \"\$(xdotool getwindowname $window)\" = \"chroma80 - $1\" ]" "$2"
}
start --window
xdotool key c
looks_like bars "the mouse in the window: c first, colour bars"
click 1 right
looks_like crosshatch "a left click on the right half: Down, the crosshatch"
click 1 left
looks_like bars "a left click on the left half: Up, the colour bars"
click 5 left
looks_like crosshatch "the wheel a notch towards, on the left half: Down"
click 4 right
looks_like bars "the wheel a notch away, on the right half: Up"
click 5 right
looks_like crosshatch "the wheel a notch towards, on the right half: Down"
click 4 left
looks_like bars "the wheel a notch away, on the left half: Up"
click 3 left
looks_like menu "a right click on the left half: Esc, the menu"
xdotool key c
looks_like bars "c again"
click 3 right
looks_like menu "a right click on the right half: Esc, the menu"
eventually "\"$probe\" pointer $window shown" "the pointer shows while it moves over the window"
eventually "\"$probe\" pointer $window hidden" "... and hides once it is still"
click 3 right
ends_with 0 "a right click on the menu ends the program, as Esc does"

start --fullscreen
xdotool getwindowgeometry "$window" | grep -q "Geometry: 1024x768" && pass "--fullscreen covers the display" ||
  fail "--fullscreen: $(xdotool getwindowgeometry "$window" | tail -1)"
xdotool key c
titled "Colour bars" "the mouse in full screen: c first, colour bars"
click 1 right
titled "Crosshatch" "full screen: a left click on the right half is Down"
click 1 left
titled "Colour bars" "full screen: a left click on the left half is Up"
click 5 left
titled "Crosshatch" "full screen: the wheel a notch towards is Down"
click 4 right
titled "Colour bars" "full screen: the wheel a notch away is Up"
click 3 right
titled "Main menu" "full screen: a right click is Esc"
xdotool key Escape
ends_with 0 "--fullscreen ends by Esc"

summary window
