#!/usr/bin/env bash
# Makes the README's picture of every screen with the program itself, never by hand: the still
# screens as --export writes them, and the random fill, which is never still, dumped by a scripted
# run after 2000 ticks of filling on the virtual clock (the same picture every time).
#   scripts/make-docs-pictures.sh [BINARY [DIR]]   (defaults: build/release/chroma80, docs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/release/chroma80}
out=${2:-$root/docs}
if [ ! -x "$binary" ]; then
  echo "make-docs-pictures: no $binary; build it first (make build)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$binary" --export "$work" >/dev/null
printf 'key z\nticks 2000\ndump %s\nkey Esc\nkey Esc\n' "$work/09-random-fill.png" |
  "$binary" --script - >/dev/null
mkdir -p "$out"
rm -f "$out"/[0-9][0-9]-*.png
cp "$work"/*.png "$out"/
ls "$out"/[0-9][0-9]-*.png
