#!/usr/bin/env bash
# HTTPS beside nginx on loopback, with the same certificate (Palvex's own,
# made on its first start) and one worker each, runs interleaved (palvex,
# nginx, palvex, ...). Rows: a 1 KiB file with a full TLS handshake per
# request at 1 and 16 connections (openssl s_time -new, 1 and 16 in
# parallel), the same with TLS session resumption (s_time -reuse), and one
# 256 MiB download (curl). Each row gives the median of the runs and the
# median of the per-run ratios palvex/nginx (above 1: palvex is faster),
# then the server's CPU time per request (per MiB for the download), which
# other work on the same cores moves far less than throughput (perf stat
# task-clock; 0 without perf): there the ratio is nginx/palvex (above 1:
# palvex spends less).
# Usage: bench/https.sh [runs] [seconds]   (build first: ninja -C build)
# Figures are only worth as much as the machine is quiet: other builds on
# the same cores move them by tens of percent.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
seconds=${2:-5}
palvex=${PALVEX:-build/palvex}
. bench/nginx.sh
. scripts/free-port.sh
work=$(mktemp -d /tmp/palvex-bench-XXXXXX)
chmod 755 "$work"
cleanup() {
  kill "${ppid:-}" "${npid:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
head -c 1024 /dev/urandom > "$work/www/small.bin"
head -c 268435456 /dev/urandom > "$work/www/big.bin"
touch "$work/palvex"
pport=$(free_port) phttps=$(free_port) nport=$(free_port) nhttps=$(free_port)
"$palvex" -headless -ActAsOriginExe="$work/palvex" Port=$pport HttpsPort=$phttps \
  Root="$work/www/" >"$work/palvex.out" 2>&1 &
ppid=$!
for _ in $(seq 100); do grep -q "Zertifikat SHA-256" "$work/palvex.out" && break; sleep 0.05; done
grep "HTTPS\|SHA-256" "$work/palvex.out" >&2
cert="$work/https-cert.pem" key="$work/https-key.pem"
chmod 644 "$key"  # nginx reads it as its worker user
start_nginx "$work" "$nport" "$work/www" "listen 127.0.0.1:$nhttps ssl; \
ssl_certificate $cert; ssl_certificate_key $key; ssl_protocols TLSv1.2 TLSv1.3; \
ssl_session_cache shared:bench:1m;"
for port in $phttps $nhttps; do
  for _ in $(seq 100); do curl -sk -o /dev/null "https://127.0.0.1:$port/small.bin" && break; sleep 0.05; done
done

nworker=$(pgrep -P "$npid" | head -1)
# CPU time a process uses from now until the measurement ends, counted
# exactly by perf (tick-sampled /proc figures are off for threads that run
# in bursts shorter than a tick).
cpu_start() {  # pid
  perf stat -x, -e task-clock -p "$1" -o "$work/cpu" 2>/dev/null &
  perfpid=$!
  sleep 0.2
}
cpu_stop() {  # not in a subshell: perf is a child of this shell
  kill -INT "$perfpid" 2>/dev/null || true
  wait "$perfpid" 2>/dev/null || true
}

# One measurement: prints a rate (requests or connections per second, or
# MB/s) and how many requests (MiB) it counted.
# Connections through openssl s_time, `parallel` at once: -new makes a full
# handshake every time, -reuse resumes the first session. (wrk resumes its
# session when it reconnects, so it cannot give full handshakes.)
handshakes() {  # -new|-reuse parallel port
  for _ in $(seq "$2"); do
    openssl s_time -connect "127.0.0.1:$3" -www /small.bin "$1" -time "$seconds" 2>/dev/null |
      awk '/connections in .* real seconds/ {print $1 / $4, $1}' &
  done | awk '{s += $1; n += $2} END {printf "%.0f %d\n", s, n}'
  wait
}
full() { handshakes -new "$@"; }
resumed() { handshakes -reuse "$@"; }
download() {  # port
  curl -sk -o /dev/null -w '%{speed_download}' "https://127.0.0.1:$1/big.bin" |
    awk '{printf "%.0f 256\n", $1 / 1e6}'
}
# Runs a measurement against one server: prints its rate and the server's
# CPU microseconds per request (per MiB).
measure() {  # command server-pid port
  local out ms
  cpu_start "$2"
  out=$($1 "$3")
  cpu_stop
  ms=$(awk -F, '/task-clock/ {print $1}' "$work/cpu" 2>/dev/null)
  echo "$out" | awk -v ms="${ms:-0}" '{printf "%s %.0f\n", $1, ($2 > 0 ? ms * 1e3 / $2 : 0)}'
}

declare -A results cpu
rows=("full c1|full 1" "full c16|full 16" "resumed c1|resumed 1" "resumed c16|resumed 16"
  "256 MiB MB/s|download")
for run in $(seq "$runs"); do
  for row in "${rows[@]}"; do
    name=${row%%|*} cmd=${row#*|}
    read -r p pc < <(measure "$cmd" "$ppid" "$phttps")
    read -r n nc < <(measure "$cmd" "$nworker" "$nhttps")
    results["$name"]+="$p $n "
    cpu["$name"]+="$nc $pc "
    echo "run $run $name: palvex $p nginx $n; CPU us per request (MiB): palvex $pc nginx $nc" >&2
  done
done
# One table row: the medians of both columns and of the per-run ratios.
table_row() {  # name first,second pairs...
  python3 - "$@" <<'PY'
import statistics, sys
name, values = sys.argv[1], [float(v) for v in sys.argv[2:]]
first, second = values[0::2], values[1::2]
ratios = [a / b if b else 0 for a, b in zip(first, second)]
print(f"| {name} | {statistics.median(first):.0f} | {statistics.median(second):.0f} | "
      f"{statistics.median(ratios):.2f} ({', '.join(f'{r:.2f}' for r in ratios)}) |")
PY
}
# A table: its head, then a row per benchmark row from the named results.
table() {  # head array-name
  local -n values=$2
  echo "$1"
  echo "|---|---:|---:|---:|"
  for row in "${rows[@]}"; do
    name=${row%%|*}
    # shellcheck disable=SC2086
    table_row "$name" ${values["$name"]}
  done
}
table "| row | palvex | nginx | palvex/nginx (median of per-run ratios) |" results
echo
table "| CPU us per request (per MiB) | nginx | palvex | nginx/palvex |" cpu
