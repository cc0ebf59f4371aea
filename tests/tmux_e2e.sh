#!/usr/bin/env bash
# chroma80 in a real terminal: an 80x25 tmux pane, keys sent with send-keys, the pane read back
# with capture-pane, and the shell checked after each way out.
set -u
binary=$1
socket="chroma80-e2e-$$"
tm() { tmux -L "$socket" "$@"; }
cleanup() { tm kill-server 2>/dev/null; }
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Waits (10 s at most, whatever the load) until a command succeeds.
wait_until() {
  for _ in $(seq 1 200); do
    eval "$1" && return 0
    sleep 0.05
  done
  return 1
}
# Waits until the pane's plain text contains a string.
wait_for() { local text=$1; wait_until 'tm capture-pane -t e2e -p | grep -qF -- "$text"'; }
expect_text() { if wait_for "$1"; then pass "$2"; else fail "$2: no '$1' in the pane"; tm capture-pane -t e2e -p | head -5; fi; }
expect_colour() {
  local colour=$1
  if wait_until 'tm capture-pane -t e2e -e -p | head -1 | grep -qF -- "$colour"'; then pass "$2"; else
    fail "$2: no $(printf '%q' "$1") on row 1"; tm capture-pane -t e2e -e -p | head -1 | cat -v | cut -c1-200; fi
}
pane_flag() { tm display -p -t e2e "#{$1}"; }
wait_flag() { local flag=$1 value=$2; wait_until '[ "$(pane_flag "$flag")" = "$value" ]'; }
# Waits until the pane's shell has no chroma80 running: the program has ended.
wait_ended() { wait_until '! pgrep -P "$(pane_flag pane_pid)" -x chroma80 >/dev/null'; }
# The pane's words, its lines joined by single spaces.
pane_words() { tm capture-pane -t e2e -p | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }

tm -f /dev/null new-session -d -s e2e -x 80 -y 25 "env -u COLORTERM TERM=tmux-256color bash --norc --noprofile"
tm set -g status off
tm set -g escape-time 0
tm send-keys -t e2e "PS1='shell> '; stty -g > /tmp/$socket.stty-before; printf '\\033]2;%s\\007' users-title; clear; echo before-run" Enter
wait_for "before-run" || fail "the shell did not start"
wait_until '[ "$(pane_flag pane_title)" = users-title ]' || fail "the shell's title was not set"
before=$(tm capture-pane -t e2e -p)

tm send-keys -t e2e "$binary; echo exit-status=\$?" Enter
expect_text "PATTERN GENERATOR PROGRAM FOR COLOR MONITORS" "the menu shows"
wait_flag pane_title "chroma80 - Main menu" && pass "the title names the menu" ||
  fail "the title is '$(pane_flag pane_title)', not the menu's"
[ "$(pane_flag cursor_flag)" = 0 ] && pass "the cursor is hidden" || fail "the cursor shows"
[ "$(pane_flag alternate_on)" = 1 ] && pass "on the alternate screen" || fail "not on the alternate screen"

tm send-keys -t e2e c
wait_flag pane_title "chroma80 - Colour bars" && pass "the title names the colour bars" ||
  fail "the title is '$(pane_flag pane_title)', not the colour bars'"
# tmux-256color has 256 colours: the nearest of xterm's fixed ones (PC red 124, cyan 37, blue 19,
# green 34), the same whatever the theme.
expect_colour $'\e[48;5;124m' "c: colour bars, red first"
expect_colour $'\e[48;5;37m' "c: colour bars, cyan last"
tm send-keys -t e2e Down
expect_text "┼-┼-┼-┼-" "Down: crosshatch"
tm send-keys -t e2e F8
expect_colour $'\e[48;5;19m' "F8 acts as B: blue field"
tm send-keys -t e2e C-Right
expect_text '!"#$%&'"'"'()*+,-./0123456789' "Ctrl+Right acts as T: text mode"
expect_text "⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐" "text mode's code page 437 glyphs"
tm send-keys -t e2e Home
expect_colour $'\e[48;5;34m' "Home acts as G: green field"
tm send-keys -t e2e Escape
expect_text "PRESS A KEY" "Esc: back to the menu"

tm resize-window -t e2e -x 70 -y 20
expect_text "chroma80 needs 80x25; this terminal is 70x20" "a small terminal is told so"
expect_text "press Esc to end" "... and how to end"
expect_text "chroma80 --window needs no terminal size" "... and what needs no size"
tm send-keys -t e2e d
tm resize-window -t e2e -x 80 -y 25
expect_text "∙ ∙ ∙ ∙ ∙ ∙ ∙ ∙" "the key typed while small was taken; redrawn when large"
tm send-keys -t e2e Escape
expect_text "PRESS A KEY" "Esc: back to the menu"

tm send-keys -t e2e Escape
expect_text "exit-status=0" "Esc on the menu ends with status 0"
[ "$(pane_flag pane_title)" = users-title ] && pass "the user's title is back" ||
  fail "the title is '$(pane_flag pane_title)' after the end"
tm send-keys -t e2e "stty -g | cmp - /tmp/$socket.stty-before && echo modes-same" Enter
expect_text "modes-same" "the terminal modes are as they were"
[ "$(pane_flag cursor_flag)" = 1 ] && pass "the cursor is back" || fail "the cursor is still hidden"
[ "$(pane_flag alternate_on)" = 0 ] && pass "back on the main screen" || fail "still on the alternate screen"
# The alternate screen kept the shell's lines: the first is still there, the command line below it.
after=$(tm capture-pane -t e2e -p | head -2)
[ "$(echo "$after" | head -1)" = "$(echo "$before" | head -1)" ] && echo "$after" | tail -1 | grep -q "^shell> $binary" &&
  pass "the shell's screen is as it was" || fail "the shell's screen changed: $after"

# SIGTERM in the middle of a pattern.
tm send-keys -t e2e "clear; $binary; echo exit-status=\$?" Enter
expect_text "PRESS A KEY" "started again"
tm send-keys -t e2e x
expect_text "┼-┼-" "crosshatch"
pkill -TERM -P "$(tm display -p -t e2e '#{pane_pid}')" -x chroma80 || fail "no chroma80 to send SIGTERM to"
expect_text "exit-status=143" "SIGTERM ends it with status 143"
[ "$(pane_flag alternate_on)" = 0 ] && pass "SIGTERM: back on the main screen" || fail "SIGTERM: still on the alternate screen"
[ "$(pane_flag cursor_flag)" = 1 ] && pass "SIGTERM: the cursor is back" || fail "SIGTERM: the cursor is hidden"
tm send-keys -t e2e "stty -g | cmp - /tmp/$socket.stty-before && echo modes-same-again" Enter
expect_text "modes-same-again" "SIGTERM: the terminal modes are as they were"

# Ctrl+Z gives the shell back; fg returns to the same screen.
tm send-keys -t e2e "clear; $binary; echo exit-status=\$?" Enter
expect_text "PRESS A KEY" "started a third time"
tm send-keys -t e2e t
expect_text '!"#$%&' "text mode"
tm send-keys -t e2e C-z
wait_flag alternate_on 0 && pass "Ctrl+Z: the shell is back" || fail "Ctrl+Z: still on the alternate screen"
[ "$(pane_flag pane_title)" = users-title ] && pass "Ctrl+Z: the user's title is back" ||
  fail "Ctrl+Z: the title is '$(pane_flag pane_title)'"
tm send-keys -t e2e "fg" Enter
expect_text '!"#$%&' "fg: the same screen, redrawn"
wait_flag pane_title "chroma80 - Text mode" && pass "fg: the title names the screen again" ||
  fail "fg: the title is '$(pane_flag pane_title)'"
# Ctrl+Z with a key right behind it, and fg with a key right behind it: both are the program's.
tm send-keys -t e2e C-z x
wait_flag alternate_on 0 || fail "Ctrl+Z x: not stopped"
tm send-keys -t e2e "fg" Enter d
expect_text "∙ ∙ ∙ ∙" "the keys around the stop acted on: crosshatch, then dots"
tm send-keys -t e2e Escape
expect_text "PRESS A KEY" "Esc: the menu"
tm send-keys -t e2e Escape
wait_ended || fail "Esc on the menu did not end it"
tm send-keys -t e2e 'echo after-fg=$?' Enter
expect_text "after-fg=0" "out again, status 0"

# Asked for the 16 ANSI colours, in a terminal larger than the screen (tmux's capture does not show
# the colour of erased cells: the black border is checked through libvterm).
tm resize-window -t e2e -x 90 -y 28
tm send-keys -t e2e "clear; $binary --colours 16; echo exit-status=\$?" Enter
expect_text "PRESS A KEY" "started with --colours 16 in a 90x28 terminal"
tm send-keys -t e2e c
expect_colour $'\e[41m' "--colours 16: the ANSI red"
tm send-keys -t e2e Escape
expect_text "PRESS A KEY" "Esc: the menu"
tm send-keys -t e2e Escape
expect_text "exit-status=0" "ended"

# Started in an 80x24 terminal, which tmux does not grow on request: the notice stays until the
# user enlarges it.
tm resize-window -t e2e -x 80 -y 24
tm send-keys -t e2e "clear; $binary; echo exit-status=\$?" Enter
expect_text "this terminal is 80x24" "started small: the notice"
# A key is acted on while small: the title (which goes out with the frame) names its screen, and
# the notice is still all there is.
tm send-keys -t e2e x
wait_flag pane_title "chroma80 - Crosshatch" || fail "x while small: the title is '$(pane_flag pane_title)'"
tm capture-pane -t e2e -p | grep -qF "┼" && fail "the crosshatch drawn in too small a terminal" ||
  pass "the notice stays"
tm resize-window -t e2e -x 80 -y 25
expect_text "┼-┼-" "enlarged: the crosshatch"
tm send-keys -t e2e Escape
expect_text "PRESS A KEY" "Esc: the menu"
tm send-keys -t e2e Escape
expect_text "exit-status=0" "ended"

# The notice wraps to the pane, whole words, all of it, from 40x20 down to 20x5.
for size in "40 20" "20 5"; do
  set -- $size
  tm resize-window -t e2e -x "$1" -y "$2"
  tm send-keys -t e2e "clear; $binary; echo exit-status=\$?" Enter
  expected="chroma80 needs 80x25; this terminal is $1x$2. now: Main menu. Enlarge it, or press Esc to end. chroma80 --window needs no terminal size."
  [ "$1" = 20 ] && expected="chroma80 needs 80x25 (this is 20x5) now: Main menu Esc ends it or chroma80 --window"
  if wait_until '[ "$(pane_words)" = "$expected" ]'; then pass "the notice whole in $1x$2"; else
    fail "the notice in $1x$2 reads '$(pane_words)'"; tm capture-pane -t e2e -p; fi
  tm send-keys -t e2e Escape
  wait_ended || fail "Esc did not end it in $1x$2"
done

rm -f /tmp/$socket.stty-before
summary tmux
