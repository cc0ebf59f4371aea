#!/usr/bin/env bash
# SDL and its libraries are loaded only by the front-ends that use them: the binary itself does not
# need them, the terminal without sound never loads them, and the window finds its module.
set -u
binary=$1
module=$2
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
needed "$binary" | grep -q SDL && fail "the binary needs SDL: $(needed "$binary" | tr '\n' ' ')" ||
  pass "the binary needs no SDL library"
needed "$module" | grep -q '^libSDL2' && pass "the module needs SDL" || fail "the module needs no SDL"

# The libraries a running program has mapped, in a tmux pane.
socket="chroma80-module-$$"
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null' EXIT
maps_of_run() {
  tm -f /dev/null new-session -d -x 80 -y 25 "SDL_AUDIODRIVER=dummy $binary $1; sleep 5"
  local pid=
  # The menu shows once the speaker is open and the terminal taken.
  for _ in $(seq 1 100); do
    tm capture-pane -p | grep -q "PRESS A KEY" &&
      pid=$(pgrep -P "$(tm display -p '#{pane_pid}')" -x chroma80) && break
    sleep 0.1
  done
  [ -n "$pid" ] && cat "/proc/$pid/maps"
  tm send-keys Escape
  # Esc on the menu ends the program: wait for that (boundedly) before the pane goes.
  for _ in $(seq 1 100); do [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  tm kill-server 2>/dev/null
}
maps=$(maps_of_run --no-sound)
[ -n "$maps" ] || fail "no running program to look at"
echo "$maps" | grep -q 'libSDL2\|chroma80-sdl' && fail "the terminal without sound loaded SDL" ||
  pass "the terminal without sound loads no SDL"
maps=$(maps_of_run "")
echo "$maps" | grep -q 'chroma80-sdl.so' && echo "$maps" | grep -q libSDL2 &&
  pass "the terminal with sound loads the module" || fail "the terminal with sound did not load the module"

summary module
