#!/usr/bin/env bash
# The manual page: it renders without a warning from groff or man, mandb can index it, and it
# describes everything --help lists (every option, environment variable and exit status).
#   man_page_test.sh MAN_PAGE BINARY
set -u
page=$1
binary=$2
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

groff_warnings=$(groff -ww -man -z "$page" 2>&1)
[ -z "$groff_warnings" ] && pass "groff -ww -man finds nothing" || fail "groff: $groff_warnings"
man_warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$man_warnings" ] && pass "man --warnings finds nothing" || fail "man: $man_warnings"
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
wide=$(echo "$rendered" | awk 'length > 80')
[ -z "$wide" ] && pass "rendered within 80 columns" || fail "lines wider than 80: $wide"
whatis=$(lexgrog "$page" 2>&1)
echo "$whatis" | grep -q '"chroma80 - test patterns' && pass "mandb reads its NAME line" ||
  fail "lexgrog: $whatis"

for section in NAME SYNOPSIS DESCRIPTION SCREENS MODES OPTIONS KEYS SCRIPTS ENVIRONMENT \
               "EXIT STATUS" FILES EXAMPLES "REPORTING BUGS"; do
  echo "$rendered" | grep -qx "$section" || fail "no $section section"
done

# The text of one section, from its heading to the next.
section() { echo "$rendered" | awk -v name="$1" '/^[A-Z]/ { inside = ($0 == name) } inside'; }

# A request run into the line before it is printed as text, which groff does not warn of.
leaked=$(echo "$rendered" | grep -E '\.(BR|RB|IR|RI|BI|IB|SY|YS|TP|PP|IP|B|I|R)([^A-Za-z]|$)')
[ -z "$leaked" ] && pass "no request printed as text" || fail "requests printed as text: $leaked"

help=$("$binary" --help)
options=$(echo "$help" | grep -oE '^  (-[a-zA-Z], |    )--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+')
[ -n "$options" ] || fail "no options found in --help"
# Each is an entry: a line of its own at the left margin of its section, or the tag of a short one.
has_entry() { section "$1" | grep -qE -- "^       $2( |$)"; }
missing=0
for option in $options; do
  has_entry OPTIONS "(-[a-zA-Z], )?$option(=[^ ]*)?" || { fail "no entry under OPTIONS for $option"; missing=1; }
done
[ $missing -eq 0 ] && pass "every option of --help has an entry: $(echo $options)"

variables=$(echo "$help" | awk '/^Environment:/ { inside = 1; next } /^$/ { inside = 0 } inside { print $1 }')
[ -n "$variables" ] || fail "no environment variables found in --help"
missing=0
for variable in $variables; do
  has_entry ENVIRONMENT "$variable" || { fail "no entry under ENVIRONMENT for $variable"; missing=1; }
done
[ $missing -eq 0 ] && pass "every environment variable of --help has an entry: $(echo $variables)"

statuses=$(echo "$help" | awk '/^Exit status:/ { inside = 1; next } /^$/ { inside = 0 }
                               inside && /^  [0-9]/ { sub(/^  /, ""); sub(/   .*/, ""); print }')
[ -n "$statuses" ] || fail "no exit statuses found in --help"
missing=0
while read -r status; do
  has_entry "EXIT STATUS" "${status//+/\\+}" || { fail "no entry for exit status $status"; missing=1; }
done <<<"$statuses"
[ $missing -eq 0 ] && pass "every exit status of --help has an entry: $(echo $statuses)"

# --help's one line on scripts sends the reader to a section that holds the format.
pointed=$(echo "$help" | grep -oE "see man chroma80, [A-Z][A-Z ]*[A-Z]" | sed 's/.*, //')
[ -n "$pointed" ] && section "$pointed" | grep -q "^       key K" &&
  pass "--help's script line points at $pointed, which holds the key line" ||
  fail "--help points at '${pointed}' for scripts, which does not describe them"
section "REPORTING BUGS" | grep -q "issue tracker" && pass "REPORTING BUGS names the issue tracker" ||
  fail "REPORTING BUGS does not say where to report"

section FILES | grep -qx "       /usr/share/chroma80/chroma80.html" &&
  pass "FILES says where the web page is installed" || fail "FILES does not name the web page"
echo "$help" | grep -q "font built in" && section OPTIONS | tr -s " \n" " " | grep -q "VGA font built into the program" &&
  pass "--help and OPTIONS both say the font is built in" || fail "the built-in font is not said"

summary "manual page"
