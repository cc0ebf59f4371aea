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

# Compositors of the test's own, at $XDG_RUNTIME_DIR/chroma80-KIND, one for each way of failing:
# "silent" takes connections and never answers (a stopped or wedged one); "hangup" closes each at
# once; "noise" answers the client's first requests with 64 bytes of noise and hangs up; "error"
# answers them with a wl_display error about the client's registry, as a compositor does before it
# drops a client.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
compositors=()
for kind in silent hangup noise error; do
  python3 -c 'import os, socket, struct, sys
listener = socket.socket(socket.AF_UNIX)
listener.bind(sys.argv[1])
listener.listen()
kind = sys.argv[2]
held = []
text = b"no\0\0"
error = struct.pack("=IIIII", 1, (8 + 12 + len(text)) << 16 | 0, 2, 1, 3) + text
while True:
    client = listener.accept()[0]
    if kind == "silent":
        held.append(client)
        continue
    if kind == "hangup":
        client.close()
        continue
    client.settimeout(30)
    try:
        client.recv(24)  # get_registry and sync
    except OSError:
        pass
    if kind == "noise":
        client.sendall(bytes((i * 167 + 13) % 256 for i in range(64)))
    elif kind == "error":
        client.sendall(error)
        held.append(client)
        continue
    client.close()' "$XDG_RUNTIME_DIR/chroma80-$kind" "$kind" &
  compositors+=($!)
done
trap 'kill "${compositors[@]}" 2>/dev/null; cleanup' EXIT
# Their sockets are there before anything tries them, or the checks below would meet none.
for kind in silent hangup noise error; do
  for _ in $(seq 1 300); do [ -S "$XDG_RUNTIME_DIR/chroma80-$kind" ] && break; sleep 0.1; done
  [ -S "$XDG_RUNTIME_DIR/chroma80-$kind" ] || fail "the $kind compositor's socket never came"
done

declare -A does=([silent]="never answers" [hangup]="hangs up" [noise]="sends noise" [error]="reports an error")
declare -A fault_of=(
  [silent]="does not answer"
  [hangup]="hung up before it answered"
  [noise]="hung up before it answered"
  [error]="answered with an error or with what is not Wayland"
)
# Whatever the compositor does, the program never crashes in SDL: one line and status 2, for each
# way of asking for a window.
for kind in hangup noise error silent; do
  compositor="the Wayland compositor (WAYLAND_DISPLAY=chroma80-$kind) ${fault_of[$kind]}"
  for args in "--window" "--fullscreen" "--window --keys z" "--fullscreen --cycle 5"; do
    # shellcheck disable=SC2086
    refuses "chroma80: cannot open a window: $compositor and DISPLAY is unset" \
      "a compositor that ${does[$kind]}, no DISPLAY, $args" 60 \
      env -u DISPLAY -u SDL_VIDEODRIVER WAYLAND_DISPLAY=chroma80-$kind "$binary" $args --no-sound
    [ "$kind" = silent ] && break  # each try waits out the compositor's silence
  done
  refuses "chroma80: cannot open a window: SDL_VIDEODRIVER=wayland and $compositor" \
    "a compositor that ${does[$kind]}, SDL_VIDEODRIVER=wayland" 60 \
    env -u DISPLAY SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=chroma80-$kind "$binary" --window \
    --no-sound
done

# A DISPLAY where no X server answers is no X server to fall back on.
x_display=$DISPLAY
kill "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=
refuses "chroma80: cannot open a window: the Wayland compositor (WAYLAND_DISPLAY=chroma80-error) ${fault_of[error]} and no X server answers at DISPLAY=$x_display" \
  "a compositor in error and a DISPLAY where no X server answers" 60 \
  env -u SDL_VIDEODRIVER DISPLAY="$x_display" WAYLAND_DISPLAY=chroma80-error "$binary" --window \
  --no-sound

# Beside an X server that answers, the window opens there.
start_xvfb 1024x768
for kind in hangup noise error silent; do
  WAYLAND_DISPLAY=chroma80-$kind start --window --no-sound
  [ -n "$window" ] && pass "a compositor that ${does[$kind]} and an X display: the window opens on X" ||
    fail "no X window with a compositor that ${does[$kind]} beside the X server"
  xdotool key Escape
  ends_with 0 "and Esc ends it"
done

# An X server that takes connections and never answers (stopped here): the window goes to a
# compositor with a seat if there is one, else nowhere, with one line; never a wait for ever.
kill -STOP "$xvfb"
refuses "chroma80: cannot open a window: the X server at DISPLAY=$DISPLAY does not answer" \
  "an X server that never answers, no compositor" 60 \
  env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$binary" --window --no-sound
refuses "chroma80: cannot open a window: the X server at DISPLAY=$DISPLAY does not answer and the Wayland compositor (WAYLAND_DISPLAY=chroma80-hangup) ${fault_of[hangup]}" \
  "an X server that never answers and a compositor that hangs up" 60 \
  env -u SDL_VIDEODRIVER WAYLAND_DISPLAY=chroma80-hangup "$binary" --fullscreen --no-sound
kill -CONT "$xvfb"

summary "window fault"
