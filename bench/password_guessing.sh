#!/usr/bin/env bash
# Guessing the password of a protected folder of palvex -headless from many
# addresses at once (bench/password_guessing.py: ADDRESSES of their own /24
# each, default 5000), and the server's CPU meanwhile; then the server's CPU
# over 3 s while 3,200 refusals (200 addresses, 16 each) wait out a pause.
# Bounded: SECONDS (default 20) of guessing with 64 requests in flight, then
# 2,000 quick guesses and 3,200 connections held for 5 s.
# Usage: bench/password_guessing.sh [ADDRESSES] [SECONDS]   (PALVEX=path measures another build)
set -euo pipefail
cd "$(dirname "$0")/.."
addresses=${1:-5000}
seconds=${2:-20}
palvex=${PALVEX:-build/palvex}
work=$(mktemp -d /tmp/palvex-bench-XXXXXX)
cleanup() { kill ${ppid:-} ${holder:-} 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
ulimit -n 8192
mkdir -p "$work/www/private"
echo secret > "$work/www/private/s.txt"
touch "$work/palvex"
port=18439
"$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$port Root="$work/www/" \
  AuthDir=private:Freunde AuthUser=anna:geheim:Freunde >/dev/null 2>&1 &
ppid=$!
sleep 1
ticks() { awk '{print $14 + $15}' /proc/$ppid/stat; }
hz=$(getconf CLK_TCK)
t0=$(ticks); start=$(date +%s%N)
python3 bench/password_guessing.py "$port" "$addresses" "$seconds" 64
t1=$(ticks); end=$(date +%s%N)
awk -v a="$t0" -v b="$t1" -v s="$start" -v e="$end" -v hz="$hz" \
  'BEGIN { printf "server CPU while guessing: %.1f %% of a core\n", (b - a) / hz / ((e - s) / 1e9) * 100 }'
kill $ppid; wait $ppid 2>/dev/null || true
"$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$((port + 1)) Root="$work/www/" \
  AuthDir=private:Freunde AuthUser=anna:geheim:Freunde >/dev/null 2>&1 &
ppid=$!
sleep 1
python3 bench/password_guessing.py $((port + 1)) 200 5 0 paused > "$work/paused" &
holder=$!
for _ in $(seq 200); do grep -q paused "$work/paused" && break; sleep 0.1; done
sleep 0.5
t0=$(ticks); sleep 3; t1=$(ticks)
threads=$(awk '/Threads/ {print $2}' /proc/$ppid/status)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v t="$threads" \
  'BEGIN { printf "server CPU while 3,200 refusals wait: %.1f %% of a core (%d threads)\n", (b - a) / hz / 3 * 100, t }'
wait $holder
