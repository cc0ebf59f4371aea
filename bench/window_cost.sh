#!/usr/bin/env bash
# What the window and full screen cost while nothing is pressed: chroma80 --window, then
# --fullscreen, under an Xvfb of 1920x1080, each on the menu and then on the random fill (key Z
# through xdotool), for SECONDS each. Prints "name value" lines for the terminal benchmark, named
# MODE_SCREEN_FIGURE: wake-ups (voluntary context switches), all switches and processor time a
# second, all threads summed, and, where strace may follow the program, its reads of the X
# connection a second (recvmsg calls, most of which find nothing where events are not waited for).
# Prints nothing if Xvfb, xdotool or the window is missing.
set -u
binary=$1
seconds=${2:-2}
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 0
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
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
# The program's recvmsg calls a second, counted by strace over SECONDS (after the figures above,
# so that strace's own cost is in none of them).
reads() {
  command -v strace >/dev/null || return
  timeout -s INT "$seconds" strace -f -c -e trace=recvmsg -p "$program" -o "$work/strace" \
    2>/dev/null
  awk -v name="$1" -v s="$seconds" '$NF == "recvmsg" { printf "%s_xreads %.2f\n", name, $4 / s }' \
    "$work/strace" 2>/dev/null
}

for mode in window fullscreen; do
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$binary" --"$mode" --no-sound >/dev/null 2>&1 &
  program=$!
  window=$(timeout 10 xdotool search --sync --all --pid "$program" --name '^chroma80' | head -1)
  [ -n "$window" ] || exit 0
  xdotool windowfocus --sync "$window"
  sleep 0.5
  measure "${mode}_menu"
  xdotool key z
  sleep 0.5
  measure "${mode}_random_fill"
  reads "${mode}_random_fill"
  xdotool key Escape
  sleep 0.2
  xdotool key Escape
  for _ in $(seq 1 30); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill "$program" 2>/dev/null
  wait "$program" 2>/dev/null
  program=
done
