# Shared by the window's end-to-end scripts (sourced, with $binary set): an Xvfb of its own, the
# program's own pictures to compare with, a window started and found, pass and fail counted.
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
work=$(mktemp -d)
xvfb=
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# In sanitizer builds, the X11 and D-Bus libraries that SDL loads leave small allocations behind
# at exit (in libdbus and in modules already unloaded); they are not chroma80's, so leak checking
# is off for the window runs only. Memory errors are still caught.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export SDL_AUDIODRIVER=dummy

# start_xvfb WIDTHxHEIGHT [DEPTH]: a server on a display number it picks itself, 24 bits deep
# unless told; DISPLAY names it. A server started before is stopped first. It never resets: a server resets when its last client
# leaves, and drops a client that connects meanwhile (the next program, or xdotool).
start_xvfb() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  # Servers that start at the same moment (tests run side by side) can meet over a display
  # number; the one that loses ends, and is started again.
  for _ in 1 2 3 4 5; do
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x${2:-24}" -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 1 300); do
      [ -s "$work/display" ] || ! kill -0 "$xvfb" 2>/dev/null && break
      sleep 0.1
    done
    [ -s "$work/display" ] && kill -0 "$xvfb" 2>/dev/null && break
  done
  export DISPLAY=":$(cat "$work/display")"
}

# expected "SCRIPT" NAME: the picture a scripted run dumps after SCRIPT, as $work/NAME.png.
expected() { printf '%s\ndump %s\n' "$1" "$work/$2.png" | "$binary" --script - >/dev/null; }

# start ARGS...: the program in the background, $window its window (its own, not one a program
# just ended left behind), focused.
start() {
  "$binary" "$@" >"$work/out" 2>&1 &
  program=$!
  window=$(timeout 30 xdotool search --sync --all --pid "$program" --name '^chroma80' | head -1)
  [ -n "$window" ] && xdotool windowfocus --sync "$window"
}

# eventually "COMMAND" "WHAT": COMMAND succeeds within 20 s (it is retried until then); its
# output and error go with a failure.
eventually() {
  for _ in $(seq 1 200); do
    if eval "$1" >"$work/said" 2>&1; then
      local said
      said=$(head -1 "$work/said")
      pass "$2${said:+ ($said)}"
      return
    fi
    sleep 0.1
  done
  fail "$2: $(head -3 "$work/said" | tr '\n' ' ')"
}

# looks_like NAME "WHAT" [X Y W H]: the window shows $work/NAME.png (spread over the box, if given).
looks_like() {
  local name=$1 what=$2
  shift 2
  eventually "\"$probe\" compare \"$window\" \"$work/$name.png\" $*" "$what"
}

# looks_like_cells NAME "WHAT" X Y CELL_WIDTH CELL_HEIGHT: the window shows $work/NAME.png cell by
# cell, its cells at (X, Y), each CELL_WIDTHxCELL_HEIGHT.
looks_like_cells() {
  local name=$1 what=$2
  shift 2
  eventually "\"$probe\" cells \"$window\" \"$work/$name.png\" $*" "$what"
}

# ends_with STATUS "WHAT": the program ends within 20 s, with that status.
ends_with() {
  for _ in $(seq 1 200); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$program" 2>/dev/null; then
    fail "$2: still running"
    kill "$program"
  fi
  wait "$program"
  local status=$?
  program=
  [ $status -eq "$1" ] && pass "$2" || fail "$2: status $status: $(head -3 "$work/out" | tr '\n' ' ')"
}
