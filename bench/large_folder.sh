#!/usr/bin/env bash
# A folder of many files (default 1,000,000 of one byte each): the cold
# listing's time, the worst latency of a 1 KiB file fetched every 5 ms during
# it, the server's memory per listed entry and the time of the page
# ?first=<half>. Needs about 4 GiB of disk for a million entries.
# Usage: bench/large_folder.sh [entries]   (build first: ninja -C build)
# PALVEX=/path/to/palvex measures another build.
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${1:-1000000}
palvex=${PALVEX:-build/palvex}
work=$(mktemp -d /tmp/palvex-bench-XXXXXX)
cleanup() { kill "${ppid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/www/big"
chmod 755 "$work"
python3 - "$work/www/big" "$entries" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    fd = os.open("%s/f%07d.txt" % (folder, i), os.O_WRONLY | os.O_CREAT, 0o644)
    os.write(fd, b"x")
    os.close(fd)
PY
head -c 1024 /dev/zero > "$work/www/small.bin"
touch "$work/palvex"
port=18438
echo "folder: $entries files"

"$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$port Root="$work/www/" >/dev/null 2>&1 &
ppid=$!
sleep 1
# Drop nothing from the page cache: the scan is measured warm on the disk,
# as a folder listed lately would be.
python3 bench/unlocked_load.py folder $port $ppid big "$entries"
