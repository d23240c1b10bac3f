#!/usr/bin/env bash
# Server CPU per request: palvex -headless, nginx (one worker) and lighttpd
# serving a 1 KiB file to wrk with a fresh connection per request, runs
# interleaved. CPU is the server's user + system time from /proc over the
# run (all threads), divided by the requests wrk completed; the client's own
# CPU is not counted. Prints per run and the medians, and the ratios
# nginx/palvex and lighttpd/palvex (above 1: palvex spends less).
# Usage: bench/cpu_per_request.sh [runs] [seconds] [connections]
# PALVEX=/path/to/palvex measures another build.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
seconds=${2:-5}
conns=${3:-16}
palvex=${PALVEX:-build/palvex}
threads=$((conns < 2 ? 1 : 2))
work=$(mktemp -d /tmp/palvex-bench-XXXXXX)
cleanup() { kill "${ppid:-}" "${npid:-}" "${lpid:-}" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/www"
chmod 755 "$work"
head -c 1024 /dev/urandom | base64 -w0 | head -c 1024 >"$work/www/1k.txt"
chmod -R a+rX "$work/www"
touch "$work/palvex"
pport=18441
nport=18442
lport=18443

"$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$pport Root="$work/www/" >/dev/null 2>&1 &
ppid=$!
. bench/nginx.sh
start_nginx "$work" $nport "$work/www"
cat >"$work/lighttpd.conf" <<CONF
server.document-root = "$work/www"
server.bind = "127.0.0.1"
server.port = $lport
CONF
lighttpd -D -f "$work/lighttpd.conf" &
lpid=$!
sleep 1
# nginx serves from its worker, the child of the started master.
nworker=$(pgrep -P "$npid" | head -1)
[ -n "$nworker" ] || nworker=$npid

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# measure pid port -> "requests cpu-us-per-request"
measure() {
  local before after
  before=$(ticks "$1")
  wrk -t"$threads" -c"$conns" -d"${seconds}s" -H 'Connection: close' "http://127.0.0.1:$2/1k.txt" >"$work/wrk.txt"
  after=$(ticks "$1")
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" '
    / requests in / {printf "%d %.1f\n", $1, t / hz * 1e6 / $1}' "$work/wrk.txt"
}

echo "1 KiB, $conns connections, ${seconds}s per run, $(nproc) cores; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  echo "$run $(measure $ppid $pport) $(measure "$nworker" $nport) $(measure $lpid $lport)"
done | python3 -c '
import statistics, sys
rows = [list(map(float, line.split())) for line in sys.stdin]
print("run  palvex us/req  nginx us/req  lighttpd us/req")
for r in rows:
    print("%3d  %13.1f  %12.1f  %15.1f" % (r[0], r[2], r[4], r[6]))
med = lambda i: statistics.median(r[i] for r in rows)
print("median %10.1f  %12.1f  %15.1f" % (med(2), med(4), med(6)))
print("ratio per run, median: nginx/palvex %.2f, lighttpd/palvex %.2f" % (
    statistics.median(r[4] / r[2] for r in rows), statistics.median(r[6] / r[2] for r in rows)))'
