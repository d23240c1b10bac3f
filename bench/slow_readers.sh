#!/usr/bin/env bash
# Slow and stalled readers of a large file from palvex -headless.
# 1. A client with a 4 KiB receive buffer reads a 64 MiB file at RATE bytes/s
#    (default 10240) for SECONDS (default 70): the bytes it got, and whether
#    the server cut it (the idle limit is 30 s).
# 2. N clients (default 100) ask for the file and read nothing: the kernel's
#    TCP memory (/proc/net/sockstat, system-wide) before, while they stall,
#    and after the server gave up on them (idle limit 30 s), the clients
#    still open.
# Bounded in count and time (about SECONDS + 45 s). Loopback only.
# Usage: bench/slow_readers.sh [N] [SECONDS] [RATE]   (PALVEX=path measures another build)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-100}
seconds=${2:-70}
rate=${3:-10240}
palvex=${PALVEX:-build/palvex}
work=$(mktemp -d /tmp/palvex-bench-XXXXXX)
cleanup() { kill ${ppid:-} ${holder:-} 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/www"
head -c $((64 * 1024 * 1024)) /dev/urandom > "$work/www/big.bin"
touch "$work/palvex"
port=18438
"$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$port Root="$work/www/" >/dev/null 2>&1 &
ppid=$!
sleep 1

python3 - "$port" "$seconds" "$rate" <<'PY'
import socket, sys, time
port, seconds, rate = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.connect(("127.0.0.1", port))
s.sendall(b"GET /big.bin HTTP/1.0\r\n\r\n")
got, start, cut = 0, time.monotonic(), False
while time.monotonic() - start < seconds:
    data = s.recv(rate // 10)
    if not data:
        cut = True
        break
    got += len(data)
    time.sleep(0.1)
took = time.monotonic() - start
print(f"slow reader at {rate} bytes/s: {got} bytes in {took:.1f} s, "
      + ("cut by the server" if cut else "not cut"))
PY
tcpmem() { awk '/^TCP:/ { for (i = 1; i < NF; i++) if ($i == "mem") print $(i + 1) * 4 }' /proc/net/sockstat; }
before=$(tcpmem)
python3 - "$port" "$count" 45 "$work/ready" <<'PY' &
import socket, sys, time
port, count, hold, ready = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
socks = []
for i in range(count):
    s = socket.socket()
    s.bind((f"127.0.0.{2 + i % 50}", 0))
    s.connect(("127.0.0.1", port))
    s.sendall(b"GET /big.bin HTTP/1.0\r\n\r\n")
    socks.append(s)
open(ready, "w").write("ready\n")
time.sleep(hold)
PY
holder=$!
for _ in $(seq 60); do [ -s "$work/ready" ] && break; sleep 0.5; done
sleep 5
stalled=$(tcpmem)
sleep 32
after=$(tcpmem)
echo "TCP memory (KiB): before $before, $count stalled readers $stalled, after the server gave up $after"
echo "server threads: $(awk '/Threads/ {print $2}' /proc/$ppid/status)"
