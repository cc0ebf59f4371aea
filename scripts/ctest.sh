#!/usr/bin/env bash
# ctest over a preset on every core, then each skipped test, or skipped part of a test, with the
# reason it gave (ctest itself says only "(Skipped)"). Usage: scripts/ctest.sh PRESET [more ctest arguments]
set -uo pipefail
preset=$1
shift
ctest --preset "$preset" -j"$(nproc)" "$@"
status=$?
log="build/$preset/Testing/Temporary/LastTest.log"
if [ -f "$log" ]; then
  # A test's output runs from "Output:" to "<end of output>"; its verdict follows.
  awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; output = ""; next }
    /^Output:$/ { reading = 1; next }
    /^<end of output>$/ { reading = 0; next }
    # GoogleTest: the reason follows "file:line: Skipped"; a script prints "SKIPPED: reason".
    reading && /^\[  SKIPPED \]/ { grab = 0 }
    reading && (grab || /^SKIPPED: /) && NF { output = output "    " $0 "\n" }
    reading && /: Skipped$/ { grab = 1 }
    /^Skip regular expression found in output/ { printf "Skipped %s:\n%s", name, output; output = "" }
    /^Test Passed\.$/ && output != "" { printf "Passed with a part skipped, %s:\n%s", name, output }
  ' "$log"
fi
exit "$status"
