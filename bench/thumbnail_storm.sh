#!/usr/bin/env bash
# A storm of thumbnails of 12-megapixel JPEGs (each file once: hard links of
# one photo, whose distinct paths never meet in the cache) by 1 and by 4 clients, while another client fetches a 1 KiB
# file every 50 ms: thumbnails per second and the small file's p50/p99 beside
# the calm figures; then the first and the second request for one thumbnail.
# Usage: bench/thumbnail_storm.sh [seconds-per-phase]   (build first: ninja -C build)
# PALVEX=/path/to/palvex measures another build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
palvex=${PALVEX:-build/palvex}
convert=${CONVERT:-convert}
work=$(mktemp -d /tmp/palvex-bench-XXXXXX)
cleanup() { kill "${ppid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/www"
chmod 755 "$work"
"$convert" -seed 1 -size 4000x3000 plasma: -quality 90 "$work/www/p0.jpg"
photos=()
for i in $(seq 1 $((seconds * 80))); do
  ln "$work/www/p0.jpg" "$work/www/p$i.jpg"
  photos+=("p$i.jpg")
done
ln "$work/www/p0.jpg" "$work/www/same.jpg"
head -c 1024 /dev/zero > "$work/www/small.bin"
chmod -R a+rX "$work/www"
touch "$work/palvex"
port=18437
echo "photo: 4000x3000 JPEG, $(stat -c %s "$work/www/p0.jpg") bytes; $(nproc) cores"

"$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$port Root="$work/www/" >/dev/null 2>&1 &
ppid=$!
sleep 1
python3 bench/unlocked_load.py storm $port "$seconds" "${photos[@]}"
