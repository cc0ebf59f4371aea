#!/usr/bin/env bash
# --keys and --cycle in a real terminal: an 80x25 tmux pane, read back with capture-pane. Each
# screen is waited for (generously) rather than timed. And the notes a run leaves: said once after
# the program ran, never when it could not start.
#   unattended_tmux_test.sh BINARY
set -u
binary=$1
socket="chroma80-unattended-$$"
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Waits up to 30 s until the pane's plain text contains a string.
wait_for() {
  for _ in $(seq 1 300); do
    tm capture-pane -t keys -p | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
expect_text() {
  if wait_for "$1"; then pass "$2"; else fail "$2: no '$1' in the pane"; tm capture-pane -t keys -p | head -5; fi
}

menu="PRESS A KEY"
crosshatch="┼-┼-┼-┼-"
text_mode='!"#$%&'"'"'()*+,-./0123456789'

tm -f /dev/null new-session -d -s keys -x 80 -y 25 "env -u COLORTERM TERM=tmux-256color bash --norc --noprofile"
tm set -g status off
tm set -g escape-time 0
tm send-keys -t keys "PS1='shell> '; clear; echo ready" Enter
wait_for ready || fail "the shell did not start"

# Typed ahead: the menu's c, then Down, before anyone touches a key.
tm send-keys -t keys "clear; $binary --no-sound --keys 'c Down'; echo exit-status=\$?" Enter
expect_text "$crosshatch" "--keys 'c Down' starts on the crosshatch"
tm send-keys -t keys Escape
expect_text "$menu" "a real Esc goes back to the menu"
tm send-keys -t keys Escape
expect_text "exit-status=0" "and Esc on the menu ends it with status 0"

# The cycle from the white field: the text screen, the random fill, the menu, the colour bars and
# the crosshatch follow without a key; then a real key acts as always.
tm send-keys -t keys "clear; $binary --no-sound --keys w --cycle 0.5; echo exit-status=\$?" Enter
expect_text "$text_mode" "--cycle: Down from the white field to the text screen"
expect_text "$menu" "--cycle: on round the ring, through the random fill, to the menu"
expect_text "$crosshatch" "--cycle: on to the colour bars and the crosshatch"
tm send-keys -t keys Escape
expect_text "$menu" "a real Esc during the cycle goes back to the menu"
tm send-keys -t keys Escape
expect_text "exit-status=0" "and Esc on the menu ends it with status 0"

# Without a sound device, the run says so once, after it ran; a window that cannot open says only
# that. (An audio driver that does not exist stands for a machine without sound.)
notes=$(mktemp -d)
tm send-keys -t keys "clear; SDL_AUDIODRIVER=no-such-driver $binary --keys Esc 2>$notes/ran; echo exit-status=\$?" Enter
expect_text "exit-status=0" "a run ended by Esc typed ahead"
said=$(cat "$notes/ran")
check '[ "$(echo "$said" | wc -l)" = 1 ] && echo "$said" | grep -q "^chroma80: ran without sound ("' \
  "after the run, one line: it ran without sound (it said: $said)"
said=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=no-such-driver "$binary" --window 2>&1 >/dev/null)
status=$?
check '[ $status = 2 ] && [ "$(echo "$said" | wc -l)" = 1 ] && echo "$said" | grep -q "^chroma80: cannot open a window"' \
  "no display: status 2 and only 'cannot open a window' (status $status, it said: $said)"
rm -rf "$notes"

summary "unattended keys in tmux"
