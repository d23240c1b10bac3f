#!/usr/bin/env bash
# The 1 KiB rows of the yardstick over IPv6 loopback beside IPv4 loopback,
# against one palvex -headless on its dual-stack listener: a fresh connection
# per request (wrk, Connection: close) at -c1 and -c16, the two families in
# turn within every run, and the ratio ::1 / 127.0.0.1 per run pair. The
# machine may be shared with other builds: compare the ratios, not the
# absolute figures.
# Usage: bench/ipv6_loopback.sh [runs (3)] [seconds per row (5)]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
seconds=${2:-5}
palvex=$(realpath "${PALVEX:-build/palvex}")
. scripts/free-port.sh
work=$(mktemp -d /tmp/palvex-ipv6-bench-XXXXXX)
pid=0
trap '[ $pid -gt 0 ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/www"
head -c 1024 /dev/zero | tr '\0' 'a' > "$work/www/small.html"
touch "$work/palvex"
port=$(random_port)
"$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$port Root="$work/www/" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/small.html" && break; sleep 0.05; done

rate() { # rate URL CONNECTIONS -> requests per second
  local threads=$(( $2 > 1 ? 2 : 1 ))
  wrk -t$threads -c$2 -d${seconds}s -H 'Connection: close' "$1" | awk '/Requests\/sec/ {print $2}'
}

printf '%-4s %-5s %12s %12s %8s\n' run conns 127.0.0.1 ::1 ratio
for run in $(seq "$runs"); do
  for conns in 1 16; do
    v4=$(rate "http://127.0.0.1:$port/small.html" $conns)
    v6=$(rate "http://[::1]:$port/small.html" $conns)
    printf '%-4s %-5s %12s %12s %8s\n' "$run" "$conns" "$v4" "$v6" \
      "$(awk -v a="$v6" -v b="$v4" 'BEGIN {printf "%.3f", a / b}')"
  done
done
