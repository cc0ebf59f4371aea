#!/usr/bin/env bash
# What the window costs while nothing is pressed: chroma80 --window under Xvfb, on the menu and then
# on the random fill (key Z through xdotool), each for SECONDS. Prints "name value" lines for the
# terminal benchmark: wake-ups (voluntary context switches), all switches and processor time, a
# second, all threads summed. Prints nothing if Xvfb, xdotool or the window is missing.
set -u
binary=$1
seconds=${2:-2}
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 0
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || exit 0
export DISPLAY=":$(cat "$work/display")"

SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$binary" --window --no-sound >/dev/null 2>&1 &
program=$!
window=$(timeout 10 xdotool search --sync --name '^chroma80' | head -1)
[ -n "$window" ] || exit 0
xdotool windowfocus --sync "$window"
sleep 0.5

# voluntary switches, all switches, processor ticks
cost() {
  local voluntary=0 all=0
  for status in /proc/"$program"/task/*/status; do
    read -r v n < <(awk '/^voluntary_ctxt_switches/ {v=$2} /^nonvoluntary_ctxt_switches/ {n=$2}
                         END {print v+0, n+0}' "$status" 2>/dev/null)
    voluntary=$((voluntary + v)); all=$((all + v + n))
  done
  local ticks
  ticks=$(sed 's/.*) //' /proc/"$program"/stat | awk '{print $12 + $13}')
  echo "$voluntary $all $ticks"
}
measure() {
  local name=$1 before after start end
  before=$(cost); start=$(date +%s.%N)
  sleep "$seconds"
  after=$(cost); end=$(date +%s.%N)
  awk -v name="$name" -v b="$before" -v a="$after" -v t0="$start" -v t1="$end" \
      -v hz="$(getconf CLK_TCK)" 'BEGIN {
        split(b, x, " "); split(a, y, " "); s = t1 - t0
        printf "%s_wakeups %.2f\n%s_switches %.2f\n%s_cpu %.3f\n", name, (y[1] - x[1]) / s,
               name, (y[2] - x[2]) / s, name, 100 * (y[3] - x[3]) / hz / s }'
}

measure menu
xdotool key z
sleep 0.5
measure random_fill
xdotool key Escape
sleep 0.2
xdotool key Escape
for _ in $(seq 1 30); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
