#!/usr/bin/env bash
# Installs the browser test's npm packages, as the committed lockfile pins them, into DIR (in the
# build tree, not the source tree): `npm ci`, skipped when DIR already holds that lockfile's set.
# Puppeteer-core drives the system's browser and never downloads one.
set -euo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "FAIL: no $tool (make test installs it)" >&2; exit 1; }
done
mkdir -p "$dir"
if cmp -s "$here/package-lock.json" "$dir/node_modules/.chroma80-lock"; then
  echo "the browser test's packages are in place"
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$dir/"
cd "$dir"
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json node_modules/.chroma80-lock
