#!/usr/bin/env bash
# The README's pictures in docs/ are current: byte for byte what scripts/make-docs-pictures.sh
# makes now, one for each screen, none missing and none left over. The menu's picture holds the
# default credit lines, so it is only compared in a build that has them.
#   docs_pictures_test.sh BINARY SOURCE_DIR DEFAULT_CREDITS(ON|OFF)
set -u
binary=$1
source_dir=$2
default_credits=$3
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
if ! "$source_dir/scripts/make-docs-pictures.sh" "$binary" "$fresh" >/dev/null; then
  echo "FAIL: make-docs-pictures.sh"; exit 1
fi
made=$(cd "$fresh" && ls)
committed=$(cd "$source_dir/docs" && ls [0-9][0-9]-*.png)
[ "$(echo "$made" | wc -l)" -eq 10 ] && pass "a picture for each of the ten screens" ||
  fail "pictures made: $(echo $made)"
[ "$made" = "$committed" ] && pass "docs/ holds the same pictures" ||
  fail "docs/ holds: $(echo $committed); made: $(echo $made)"

for picture in $made; do
  if [ "$picture" = 00-main-menu.png ] && [ "$default_credits" != ON ]; then
    echo "SKIPPED: $picture (this build's credit lines are not the defaults)"
    continue
  fi
  if cmp -s "$fresh/$picture" "$source_dir/docs/$picture"; then pass "$picture is current"; else
    fail "$picture differs from a fresh export: run scripts/make-docs-pictures.sh"; fi
done

summary "docs picture"
