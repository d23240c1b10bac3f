#!/usr/bin/env bash
# CPU of palvex -headless while N slow clients (default 5000) each send one
# byte of a head that never ends every 5 s, and the time a normal client
# waits meanwhile. The clients come from ADDRESSES loopback addresses
# (default 50: 127.0.0.2 ...), so no per-address rule sees all of them.
# BODIES=1 makes every other client drip a POST body instead of a head;
# NOFILE=n runs the server under a descriptor limit of n (soft and hard, as
# on a system that grants no more). Bounded: the clients hold for the
# measuring time plus 90 s at most, then close; a normal request waits 5 s
# at most and counts as unanswered then.
# Usage: bench/slow_clients.sh [clients] [seconds]   (build first: ninja -C build palvex)
# At the descriptor ceiling: NOFILE=1024 ADDRESSES=5 BODIES=1 bench/slow_clients.sh 2000 20
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-5000}
seconds=${2:-30}
palvex=${PALVEX:-build/palvex}
addresses=${ADDRESSES:-50}
work=$(mktemp -d /tmp/palvex-bench-XXXXXX)
cleanup() { kill ${ppid:-} ${holder:-} 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# Every connection is a descriptor on both sides, plus some spare.
ulimit -n $((count * 2 + 256))
mkdir -p "$work/www"
head -c 1024 /dev/zero | tr '\0' 'x' > "$work/www/small.html"
touch "$work/palvex"
port=18436
limit=()
[ -n "${NOFILE:-}" ] && limit=(prlimit --nofile="$NOFILE:$NOFILE")
"${limit[@]}" "$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$port Root="$work/www/" \
  >/dev/null 2>&1 &
ppid=$!
sleep 1

python3 bench/drip_clients.py "$port" "$count" "$((seconds + 90))" "$work/ready" "$addresses" \
  "$([ "${BODIES:-0}" = 1 ] && echo bodies || echo heads)" &
holder=$!
for _ in $(seq 120); do [ -s "$work/ready" ] && break; sleep 0.5; done
[ -s "$work/ready" ] || { echo "clients did not connect"; exit 1; }
sleep 5
ticks() { awk '{print $14 + $15}' /proc/$ppid/stat; }
hz=$(getconf CLK_TCK)
t0=$(ticks); start=$(date +%s%N)
for _ in $(seq 10); do
  curl -s -o /dev/null --max-time 5 -w '%{http_code} %{time_total}\n' \
    "http://127.0.0.1:$port/small.html" >> "$work/normal.s" || true
  sleep $((seconds / 10))
done
t1=$(ticks); end=$(date +%s%N)
threads=$(awk '/Threads/ {print $2}' /proc/$ppid/status)
rss=$(awk '/VmRSS/ {print $2}' /proc/$ppid/status)
fds=$(ls /proc/$ppid/fd | wc -l)
echo "slow clients: $(cat "$work/ready") connected of $count, server threads: $threads, RSS: $rss KiB, descriptors: $fds"
awk -v a="$t0" -v b="$t1" -v s="$start" -v e="$end" -v hz="$hz" \
  'BEGIN { printf "server CPU: %.1f %% of a core over %.0f s\n", (b - a) / hz / ((e - s) / 1e9) * 100, (e - s) / 1e9 }'
total=$(wc -l < "$work/normal.s")
awk '$1 == 200 { print $2 }' "$work/normal.s" | sort -g |
  awk -v total="$total" '{ v[NR] = $1 * 1000 }
    END { printf "normal client: %d of %d answered, median %.2f ms, max %.2f ms\n", NR, total, v[int((NR + 1) / 2)], v[NR] }'
