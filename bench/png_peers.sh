#!/usr/bin/env bash
# The PNG export beside ImageMagick's best indexed output of the same pixels, file by file, at
# scales 1 and 8: each bit depth that holds the colours and each of ImageMagick's filters, at
# level 9, the smallest kept. Where ImageMagick is not installed it says so and stops (apt-get install imagemagick).
#   bench/png_peers.sh BINARY
set -euo pipefail
binary=$1
convert=/usr/bin/convert
if ! "$convert" -version 2>/dev/null | grep -q ImageMagick; then
  echo "png peers: ImageMagick is not installed; the export's sizes alone are in chroma80_bench"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-22s %5s %9s %12s %6s\n' file scale chroma80 ImageMagick ratio
for scale in 1 8; do
  "$binary" --export "$work/$scale" --scale "$scale" >/dev/null
  ours_all=0 peer_all=0
  for file in "$work/$scale"/*.png; do
    best=
    for depth in 1 2 4 8; do
      for filter in 0 1 2 3 4 5; do
        rm -f "$work/peer.png"
        "$convert" "$file" -define png:compression-level=9 -define png:compression-filter=$filter \
          -define png:bit-depth=$depth -define png:exclude-chunks=date,time \
          PNG8:"$work/peer.png" 2>/dev/null || continue
        size=$(stat -c %s "$work/peer.png")
        if [ -z "$best" ] || [ "$size" -lt "$best" ]; then best=$size; fi
      done
    done
    ours=$(stat -c %s "$file")
    ours_all=$((ours_all + ours)) peer_all=$((peer_all + best))
    printf '%-22s %5s %9s %12s %6s\n' "$(basename "$file")" "$scale" "$ours" "$best" \
      "$(awk -v a="$ours" -v b="$best" 'BEGIN { printf "%.2f", a / b }')"
  done
  printf '%-22s %5s %9s %12s %6s\n' "all nine" "$scale" "$ours_all" "$peer_all" \
    "$(awk -v a="$ours_all" -v b="$peer_all" 'BEGIN { printf "%.2f", a / b }')"
done
