#!/usr/bin/env bash
# The window and full screen under a Wayland compositor with no X server for the program
# (DISPLAY unset): weston on its X11 backend inside an Xvfb of its own, a real compositor with a
# seat. Full screen is compared pixel for pixel with the program's own pictures, through the keys
# typed into weston's window; the window's keys and titles are read from the protocol the program
# speaks (WAYLAND_DEBUG). Then a compositor without a seat (weston's headless backend), where
# SDL's Wayland driver would crash: one line and status 2, or the X server where there is one.
#   wayland_window_test.sh BINARY X11_PROBE
set -u
binary=$1
probe=$2
. "$(dirname "$0")/xvfb_window.sh"
westons=()
stop_all() {
  for pid in "${westons[@]}"; do kill "$pid" 2>/dev/null; done
  cleanup
}
trap stop_all EXIT

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# start_weston SOCKET ARGS...: a compositor on that socket, waited for.
start_weston() {
  local socket=$1
  shift
  weston --no-config --idle-time=0 --socket="$socket" "$@" >"$work/$socket.log" 2>&1 &
  westons+=($!)
  for _ in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && return 0; sleep 0.1; done
  fail "weston did not start on $socket: $(tail -3 "$work/$socket.log")"
  return 1
}

# on_wayland ARGS...: the program on the compositor, with no X server to fall back on; its
# protocol messages in $work/protocol.
on_wayland() {
  env -u DISPLAY WAYLAND_DISPLAY=chroma80-x11 WAYLAND_DEBUG=client "$binary" "$@" \
    >"$work/out" 2>"$work/protocol" &
  program=$!
}

# in_protocol GREP_ARGS...: what the program and the compositor said matches, within 20 s.
in_protocol() {
  for _ in $(seq 1 200); do
    grep -q "$@" "$work/protocol" && return 0
    sleep 0.1
  done
  return 1
}

# says_title TITLE "WHAT": the program asks the compositor for that title.
says_title() {
  in_protocol -F "set_title(\"$1\")" && pass "$2" || fail "$2: no set_title(\"$1\") in the protocol"
}

# takes_keys "WHAT": the compositor has given the program the keyboard (keys typed before that
# go to no one).
takes_keys() {
  in_protocol -E "wl_keyboard@[0-9]+\.enter\(" && pass "$1" ||
    fail "$1: the compositor never gave it the keyboard"
}

start_xvfb 1600x900
expected "" menu
expected "key c" bars
expected "key c
key Down" crosshatch

start_weston chroma80-x11 --backend=x11-backend.so --use-pixman --width=1440 --height=800
# weston's output, an X window (xdotool's search does not see its name).
window=
for _ in $(seq 1 200); do
  window=$(xwininfo -root -tree | awk '/"Weston Compositor/ { print $1; exit }')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] && xdotool windowfocus --sync "$window" || fail "weston's window did not appear"

on_wayland --fullscreen --no-sound
says_title "chroma80 - Main menu" "Wayland, full screen: the menu's title"
takes_keys "Wayland, full screen: the program has the keyboard"
looks_like menu "Wayland, full screen: the menu fills weston's 1440x800 output" 0 0 1440 800
grep -q "set_fullscreen" "$work/protocol" && pass "the program asked the compositor for full screen" ||
  fail "no set_fullscreen in the protocol"
xdotool key c
looks_like bars "Wayland, full screen: c shows the colour bars" 0 0 1440 800
says_title "chroma80 - Colour bars" "and names them in the title"
xdotool key Down
looks_like crosshatch "Wayland, full screen: Down shows the crosshatch" 0 0 1440 800
xdotool key Escape Escape
ends_with 0 "Wayland, full screen: Esc, Esc ends the program"

on_wayland --window --no-sound
says_title "chroma80 - Main menu" "Wayland, window: the menu"
takes_keys "Wayland, window: the program has the keyboard"
xdotool key x
says_title "chroma80 - Crosshatch" "Wayland, window: x is the crosshatch"
xdotool key Up
says_title "chroma80 - Colour bars" "Wayland, window: Up goes back to the colour bars"
xdotool key Escape Escape
ends_with 0 "Wayland, window: Esc, Esc ends the program"

# Keys nobody types, in the window too: x typed ahead, then a Down every 0.3 s until Esc.
on_wayland --window --no-sound --keys x --cycle 0.3
says_title "chroma80 - Crosshatch" "Wayland, window: --keys x starts on the crosshatch"
says_title "chroma80 - Dots" "Wayland, window: --cycle steps on to the dots"
says_title "chroma80 - Red field" "and on to the red field"
takes_keys "Wayland, window: the cycling program has the keyboard"
xdotool key Escape Escape
ends_with 0 "Wayland, window: Esc, Esc typed while it cycles ends the program"

# No seat: no window, one line, status 2, not a signal.
start_weston chroma80-headless --backend=headless-backend.so
for mode in --window --fullscreen; do
  said=$(env -u DISPLAY WAYLAND_DISPLAY=chroma80-headless "$binary" $mode --no-sound 2>&1 >/dev/null)
  status=$?
  check '[ $status = 2 ] && [ "$(echo "$said" | wc -l)" = 1 ] &&
         echo "$said" | grep -q "^chroma80: cannot open a window: .*has no seat"' \
    "a compositor without a seat, $mode: status 2 and one line (status $status: $said)"
done
# With an X server as well, the window opens there.
WAYLAND_DISPLAY=chroma80-headless start --window --no-sound
[ -n "$window" ] && pass "a compositor without a seat and an X display: the window opens on X" ||
  fail "no X window with a seatless compositor beside the X server"
xdotool key Escape
ends_with 0 "and Esc ends it"
# X11 named before Wayland: SDL takes the X server, and never comes to the compositor.
SDL_VIDEODRIVER=x11,wayland WAYLAND_DISPLAY=chroma80-headless start --window --no-sound
[ -n "$window" ] && pass "SDL_VIDEODRIVER=x11,wayland, a compositor without a seat: the window opens on X" ||
  fail "SDL_VIDEODRIVER=x11,wayland: no X window (output: $(head -c 300 "$work/out"))"
xdotool key Escape
ends_with 0 "and Esc ends it"

summary "Wayland window"
