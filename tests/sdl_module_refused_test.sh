#!/usr/bin/env bash
# The binary takes chroma80-sdl.so only from its own build: a module of the old two C entries, of
# another interface version or of another build is refused with one line and status 2, and
# nothing in it runs. So is the module cut short (a copy stopped part way): the window says so in
# one line, and the terminal runs silent and says why after the run. The binary is copied beside
# each module, where it looks for its own.
set -u
binary=$1
module=$2
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expect_refused() {  # MODULE WHAT REASON
  rm -rf "$work/bin" && mkdir "$work/bin"
  cp "$binary" "$work/bin/chroma80" && cp "$1" "$work/bin/chroma80-sdl.so"
  local out err status
  out=$(timeout 60 "$work/bin/chroma80" --window 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  check '[ "$status" -eq 2 ]' "a module $2 ends the program with status 2 (got $status)"
  check '[ -z "$out" ]' "nothing in a module $2 runs (it printed: $out)"
  # The reason may end in a pattern (the build's own id).
  local want="chroma80: cannot use $work/bin/chroma80-sdl.so: $3; reinstall chroma80"
  check '[[ "$err" == $want ]]' "a module $2 is refused in one line: $err"
}
expect_refused "$1" "of the two old entries" "it is not a chroma80 module of this version"
interface=$(sed -n 's/.*kModuleInterfaceVersion = \([0-9]*\);.*/\1/p' \
  "$(dirname "${BASH_SOURCE[0]}")/../app/sdl_module.h")
expect_refused "$2" "of another interface" \
  "it speaks module interface $((interface + 1)), this chroma80 interface $interface"
expect_refused "$3" "of another build" \
  "it belongs to another build of chroma80 (1.0.0 000000000000, this is 1.0.0 [0-9a-f]*)"

# The module cut short after its first 20,000 bytes.
rm -rf "$work/bin" && mkdir "$work/bin"
cp "$binary" "$work/bin/chroma80" && head -c 20000 "$module" >"$work/bin/chroma80-sdl.so"
cut_short="$work/bin/chroma80-sdl.so is cut short at 20000 bytes, its contents need [0-9]*; reinstall chroma80"
timeout 60 "$work/bin/chroma80" --window 2>"$work/err"
status=$?
err=$(cat "$work/err")
check '[ "$status" -eq 2 ]' "a module cut short: the window ends with status 2 (got $status)"
check '[[ "$err" == "chroma80: cannot open a window: "$cut_short ]]' \
  "a module cut short: the window says so in one line: $err"

# In the terminal, with sound wanted: the run goes on silent, and its end says why.
socket="chroma80-cut-module-$$"
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
tm -f /dev/null new-session -d -x 80 -y 25 \
  "SDL_AUDIODRIVER=dummy $work/bin/chroma80 2>$work/err; echo \$? >$work/status"
for _ in $(seq 1 200); do tm capture-pane -p | grep -q "PRESS A KEY" && break; sleep 0.1; done
check 'tm capture-pane -p | grep -q "PRESS A KEY"' "a module cut short: the terminal's menu shows"
tm send-keys Escape
for _ in $(seq 1 200); do [ -s "$work/status" ] && break; sleep 0.1; done
err=$(cat "$work/err")
check '[ "$(cat "$work/status" 2>/dev/null)" = 0 ]' \
  "a module cut short: the terminal's run ends with status 0 (got $(cat "$work/status" 2>/dev/null))"
check '[[ "$err" == "chroma80: ran without sound ("$cut_short")" ]]' \
  "a module cut short: after the run, the terminal says why it was silent: $err"
tm kill-server 2>/dev/null

summary "foreign module"
