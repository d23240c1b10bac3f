#!/usr/bin/env bash
# Upload throughput over loopback: curl -F sends a file of pseudo-random
# bytes to palvex -headless (UploadDir=inbox:*), which streams it to disk;
# `cp` of the same file into the same folder is the ceiling. The stored
# file's SHA-256 is compared, and the server's peak resident memory read
# from /proc after the upload.
# Usage: bench/upload.sh [MiB]   (default 1024; build first: ninja -C build)
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-1024}
[ "$mib" -le 4096 ] || { echo "at most 4096 MiB" >&2; exit 1; }
palvex=${PALVEX:-build/palvex}
work=$(mktemp -d /tmp/palvex-bench-XXXXXX)
cleanup() { kill "${ppid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/www/inbox" "$work/copy"
touch "$work/palvex"
# The generator ends by the broken pipe once head has enough.
{ openssl enc -aes-128-ctr -pass pass:palvex -nosalt -pbkdf2 </dev/zero 2>/dev/null || true; } |
  head -c "$((mib * 1048576))" >"$work/big.bin"
pport=18441
"$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$pport Root="$work/www/" \
  "UploadDir=inbox:*" MaxUploadMB=$((mib + 1)) >/dev/null 2>&1 &
ppid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$pport/" && break; sleep 0.1; done
sync

seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
up=$(seconds curl -s --max-time 900 -o /dev/null -F "file=@$work/big.bin" "http://127.0.0.1:$pport/inbox/")
sync
cp_s=$(seconds cp "$work/big.bin" "$work/copy/big.bin")
python3 -c "import sys; m,u,c=int(sys.argv[1]),float(sys.argv[2]),float(sys.argv[3]); \
print(f'upload: {m} MiB in {u:6.2f} s = {m/u:8.1f} MiB/s; cp: {c:6.2f} s = {m/c:8.1f} MiB/s')" \
  "$mib" "$up" "$cp_s"
echo "server peak resident memory: $(( $(awk '/VmHWM/ {print $2}' "/proc/$ppid/status") / 1024 )) MiB"
a=$(sha256sum <"$work/big.bin"); b=$(sha256sum <"$work/www/inbox/big.bin")
[ "$a" = "$b" ] && echo "stored file: SHA-256 matches" || { echo "stored file differs" >&2; exit 1; }
