#!/usr/bin/env bash
# Inside a network namespace of its own (root only): several addresses of
# one IPv6 /64 share the per-address limits (parallel large downloads, the
# chat's nickname memory), another /64 does not; and with IPv6 switched off
# the server still serves IPv4.
if [ "${PALVEX_IN_NETNS:-}" != 1 ]; then
  if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null || ! command -v ip >/dev/null; then
    echo "skipped: needs root, unshare and ip for a test network namespace"; exit 0
  fi
  # A container may forbid new namespaces even to root.
  if ! unshare -n true 2>/dev/null; then
    echo "skipped: no new network namespace allowed here"; exit 0
  fi
  PALVEX_IN_NETNS=1 exec unshare -n -- bash "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"

ip link set lo up
home=2001:db8:1:2
if ! ip -6 addr add $home::1/64 dev lo nodad 2>/dev/null; then
  echo "skipped: IPv6 is switched off on this machine"; exit 0
fi
for host in 2 3 4 5; do ip -6 addr add $home::$host/64 dev lo nodad; done
ip -6 addr add 2001:db8:1:3::1/64 dev lo nodad

mkdir -p "$WORK/www"
# Far more than the socket buffers hold, so the slow downloads keep running.
truncate -s 64M "$WORK/www/big.bin"
start_on_free_port Root="$WORK/www/"
url="http://[$home::1]:$port"

# Three slow downloads from three addresses of the /64 hold its three places.
slow=()
for host in 2 3 4; do
  curl -gs -o /dev/null --max-time 20 --limit-rate 20k --interface $home::$host $url/big.bin &
  slow+=($!)
done
for _ in $(seq 200); do
  [ "$(grep -c 'big\.bin' "$WORK/out")" -ge 3 ] && break; sleep 0.05
done
check "fourth large download of the /64" "$(curl -gs -o /dev/null -w '%{http_code}' \
  --max-time 10 -r 0-599999 --interface $home::5 $url/big.bin)" "503"
check "large download of another /64" "$(curl -gs -o /dev/null -w '%{http_code}' \
  --max-time 10 -r 0-599999 --interface 2001:db8:1:3::1 $url/big.bin)" "206"
kill "${slow[@]}" 2>/dev/null
wait "${slow[@]}" 2>/dev/null

# The chat remembers one nickname per /64.
curl -gs -o /dev/null --interface $home::2 --data-binary 'nick=Heim&txt=hallo' "$url/*chat/post.html"
curl -gs --interface $home::3 "$url/*chat/post.html" | grep -q 'maxlength=31 value="Heim"' \
  || fail "another address of the /64 lost the nickname"
curl -gs --interface 2001:db8:1:3::1 "$url/*chat/post.html" | grep -q 'maxlength=31 value=""' \
  || fail "another /64 got the nickname"
stop_palvex

# IPv6 switched off: the same start serves IPv4.
sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
  net.ipv6.conf.lo.disable_ipv6=1
start_on_free_port Root="$WORK/www/"
grep -q "Server gestartet an Port $port" "$WORK/out" || fail "no start without IPv6"
check "IPv4 without IPv6" "$(curl -s -o /dev/null -w '%{http_code}' -r 0-0 \
  http://127.0.0.1:$port/big.bin)" "206"
stop_palvex
check "exit code" "$STOP_CODE" "0"
finish
