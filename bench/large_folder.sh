#!/usr/bin/env bash
# A folder of many files (default 1,000,000 of one byte each): the cold
# listing's time, the worst latency of a 1 KiB file fetched every 5 ms during
# it, the server's memory per listed entry and the time of the page
# ?first=<half>. A million files take about 4 GiB of disk and a minute or more
# to write; name a folder to keep them for the next run (missing files are
# added, the folder stays).
# Usage: bench/large_folder.sh [entries] [kept-folder]   (build first: ninja -C build)
# PALVEX=/path/to/palvex measures another build, PORT=... another port.
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${1:-1000000}
kept=${2:-}
palvex=${PALVEX:-build/palvex}
work=$(mktemp -d /tmp/palvex-bench-XXXXXX)
cleanup() { kill "${ppid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/www"
chmod 755 "$work"
folder=${kept:-$work/www/big}
mkdir -p "$folder"
python3 - "$folder" "$entries" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
present = set(os.listdir(folder))
for i in range(count):
    name = "f%07d.txt" % i
    if name not in present:
        fd = os.open(os.path.join(folder, name), os.O_WRONLY | os.O_CREAT, 0o644)
        os.write(fd, b"x")
        os.close(fd)
PY
[ -n "$kept" ] && ln -s "$(cd "$folder" && pwd)" "$work/www/big"
head -c 1024 /dev/zero > "$work/www/small.bin"
touch "$work/palvex"
port=${PORT:-18458}
echo "folder: $(ls -f "$folder" | wc -l) names ($entries files asked for)"

"$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$port Root="$work/www/" >/dev/null 2>&1 &
ppid=$!
sleep 1
kill -0 $ppid || { echo "palvex did not start (port $port taken? PORT=...)"; exit 1; }
# The folder is read warm from the page cache, as a folder listed lately
# would be; the first listing in the process is the cold one.
python3 bench/unlocked_load.py folder $port $ppid big "$entries"
