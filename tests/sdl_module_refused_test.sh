#!/usr/bin/env bash
# The binary takes chroma80-sdl.so only from its own build: a module of the old two C entries, of
# another interface version or of another build is refused with one line and status 2, and
# nothing in it runs. The binary is copied beside each foreign module, where it looks for its own.
set -u
binary=$1
shift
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

summary "foreign module"
