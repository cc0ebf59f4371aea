#!/usr/bin/env bash
# The soak at full length on the release build: scripts/soak.sh [KEYS] (default a million) random
# keys in one scripted run, checked against the transition table; prints keys a second and peak
# memory.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh test
cmake --preset release >/dev/null
cmake --build --preset release --target chroma80
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan --target chroma80_long_run_tests
CHROMA80_SOAK_BINARY="$PWD/build/release/chroma80" CHROMA80_SOAK_KEYS="${1:-1000000}" \
  build/asan-ubsan/tests/chroma80_long_run_tests --gtest_filter='Soak.*'
