#!/usr/bin/env bash
# Runs one fuzz target for longer than make test does:
#   scripts/fuzz.sh TARGET [SECONDS]     (default an hour)
# TARGET is key_decoder, scan_codes, script, psf, font_file, options or edid. What it finds stays in the build tree
# (build/clang-asan-ubsan/tests/fuzz/TARGET/corpus) for the next run and for make test; a crash is
# saved beside it as crash-* and can be replayed with the target's binary and the file's name.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(key_decoder scan_codes script psf font_file options edid)
target=${1:-}
seconds=${2:-3600}
if [[ ! " ${targets[*]} " =~ " ${target} " ]]; then
  (IFS='|'; echo "usage: $0 {${targets[*]}} [SECONDS]" >&2)
  exit 2
fi

./scripts/install-deps.sh test
cmake --preset clang-asan-ubsan >/dev/null
cmake --build --preset clang-asan-ubsan --target "${target}_fuzz"
work=build/clang-asan-ubsan/tests/fuzz/$target
exec "build/clang-asan-ubsan/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -create_missing_dirs=1 -artifact_prefix="$work/crash-" \
  "$work/corpus" "tests/fuzz/corpus/$target"
