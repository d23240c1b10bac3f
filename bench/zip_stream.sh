#!/usr/bin/env bash
# Folder archive throughput over loopback: palvex -headless with ZipDownload=1
# streams a folder of 10,000 small files and a folder holding one large file
# (2 GiB, sparse, so it costs no disk) to curl, which throws the bytes away;
# `cat` of the same files into /dev/null is the ceiling. The server's peak
# resident memory is read from /proc while the archives stream.
# Usage: bench/zip_stream.sh [small files] [large MiB]   (build first: ninja -C build)
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-10000}
large_mib=${2:-2048}
[ "$large_mib" -le 2048 ] || { echo "at most 2048 MiB" >&2; exit 1; }
palvex=${PALVEX:-build/palvex}
work=$(mktemp -d /tmp/palvex-bench-XXXXXX)
cleanup() { kill "${ppid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/www/small" "$work/www/large"
chmod 755 "$work"
touch "$work/palvex"
python3 - "$work/www/small" "$files" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    sub = os.path.join(folder, "d%02d" % (i % 100))
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, "f%05d.txt" % i), "wb") as f:
        f.write(os.urandom(1024 + i % 4096))
PY
truncate -s "${large_mib}M" "$work/www/large/big.bin"
pport=18437
"$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$pport Root="$work/www/" ZipDownload=1 \
  >/dev/null 2>&1 &
ppid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$pport/" && break; sleep 0.1; done

peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$ppid/status"; }
run() {
  local name=$1 folder=$2
  local t0 t1 bytes ceiling
  t0=$(date +%s.%N)
  bytes=$(curl -s --max-time 600 -o /dev/null -w '%{size_download}' \
    "http://127.0.0.1:$pport/$folder/*zip")
  t1=$(date +%s.%N)
  ceiling=$( { /usr/bin/time -f %e sh -c "find '$work/www/$folder' -type f -exec cat {} + >/dev/null"; } 2>&1 )
  python3 -c "import sys; b,s,c=int(sys.argv[1]),float(sys.argv[2]),float(sys.argv[3]); \
print(f'{sys.argv[4]:>6}: {b/1048576:9.1f} MiB in {s:6.2f} s = {b/1048576/s:8.1f} MiB/s (cat: {c:.2f} s)')" \
    "$bytes" "$(echo "$t1 - $t0" | bc)" "$ceiling" "$name"
}
run small small
run large large
echo "server peak resident memory: $(( $(peak_kb) / 1024 )) MiB"
curl -s "http://127.0.0.1:$pport/small/*zip" -o "$work/check.zip"
unzip -tqq "$work/check.zip" && echo "archive of the small files: unzip -t ok"
