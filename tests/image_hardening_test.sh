#!/usr/bin/env bash
# The boot image's program and init (the static build that make image puts in it) are hardened as
# the package's are, as far as hardening-check can tell from a static binary: position-independent
# (static-pie), relocations read-only and bound at start, stack clash protection. It finds the
# stack protector and fortified calls only as imports from a shared C library, which a static
# binary has none of, and Debian 12's static C library carries no control-flow marking: those are
# checked on the package's binaries (package_test.sh), built with the same flags.
#   image_hardening_test.sh STATIC_BUILD_DIR
set -u
build_dir=$1
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

for tool in chroma80 chroma80_init; do
  binary="$build_dir/$tool"
  if [ ! -x "$binary" ]; then echo "SKIPPED: no $binary (make image builds it)"; exit 0; fi
  check 'file "$binary" | grep -q "static-pie linked"' "$tool is static-pie"
  report=$(hardening-check --nostackprotector --nocfprotection --nofortify "$binary" 2>&1)
  status=$?
  check '[ $status = 0 ] && echo "$report" | grep -q "Read-only relocations: yes" &&
         echo "$report" | grep -q "Immediate binding: yes"' \
    "hardening-check passes on the static $tool: $(echo "$report" | tail -n +2 | tr -s ' ' | tr '\n' ';')"
done
check 'hardening-check --nostackprotector --nocfprotection --nofortify "$build_dir/chroma80" |
       grep -q "Stack clash protection: yes"' "the static program has stack clash protection"

summary "image hardening"
