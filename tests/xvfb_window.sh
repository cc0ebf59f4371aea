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

# start_xvfb WIDTHxHEIGHT: a server on a display number it picks itself; DISPLAY names it.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
}

# expected "SCRIPT" NAME: the picture a scripted run dumps after SCRIPT, as $work/NAME.png.
expected() { printf '%s\ndump %s\n' "$1" "$work/$2.png" | "$binary" --script - >/dev/null; }

# start ARGS...: the program in the background, $window its window (its own, not one a program
# just ended left behind), focused.
start() {
  "$binary" "$@" >"$work/out" 2>&1 &
  program=$!
  window=$(timeout 20 xdotool search --sync --all --pid "$program" --name '^chroma80' | head -1)
  [ -n "$window" ] && xdotool windowfocus --sync "$window"
  sleep 0.3
}

# looks_like NAME "WHAT" [X Y W H]: the window shows $work/NAME.png (spread over the box, if given).
looks_like() {
  local name=$1 what=$2
  shift 2
  for _ in $(seq 1 20); do
    if "$probe" compare "$window" "$work/$name.png" "$@" 2>"$work/why"; then pass "$what"; return; fi
    sleep 0.1
  done
  fail "$what: $(head -3 "$work/why" | tr '\n' ' ')"
}

# The program's wake-ups: its context switches so far.
context_switches() { awk '/ctxt_switches/ {sum += $2} END {print sum}' "/proc/$program/status"; }

# still_screen_sleeps "WHAT": over 2 s the program wakes at most twice.
still_screen_sleeps() {
  local before woken
  before=$(context_switches)
  sleep 2
  woken=$(($(context_switches) - before))
  [ "$woken" -le 2 ] && pass "$1 wakes the program $woken times in 2 s" ||
    fail "$1 woke the program $woken times in 2 s"
}

# ends_with STATUS "WHAT": the program ends within 3 s, with that status.
ends_with() {
  for _ in $(seq 1 30); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$program" 2>/dev/null; then
    fail "$2: still running"
    kill "$program"
  fi
  wait "$program"
  local status=$?
  program=
  [ $status -eq "$1" ] && pass "$2" || fail "$2: status $status: $(head -3 "$work/out" | tr '\n' ' ')"
}

