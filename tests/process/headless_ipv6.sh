#!/usr/bin/env bash
# IPv6 on ::1 with a real client (curl -g), beside IPv4 on the same
# dual-stack listener: files, listings, ranges, protected folders, the chat's
# nickname memory per client, forwarded addresses, the log line's address
# text and IPv6 filter rules.
. "$(dirname "$0")/lib.sh"

if ! grep -q '^0\{31\}1 ' /proc/net/if_inet6 2>/dev/null; then
  echo "skipped: no IPv6 loopback (::1) on this machine"; exit 0
fi

mkdir -p "$WORK/www/sub" "$WORK/www/private"
printf 'hello' > "$WORK/www/hello.txt"
printf '0123456789' > "$WORK/www/digits.txt"
printf 'x' > "$WORK/www/sub/a.txt"
printf 'secret' > "$WORK/www/private/s.txt"
auth=(AuthDir="private:Freunde" AuthUser="anna:geheim:Freunde")
start_on_free_port Root="$WORK/www/" Listing=1 "${auth[@]}"
v6="http://[::1]:$port"
v4="http://127.0.0.1:$port"

check "file over IPv6" "$(curl -gs $v6/hello.txt)" "hello"
check "file over IPv4 beside it" "$(curl -s $v4/hello.txt)" "hello"
curl -gs $v6/sub/ | grep -q 'a.txt' || fail "listing over IPv6"
check "range over IPv6" "$(curl -gs -r 2-4 $v6/digits.txt)" "234"
check "protected without credentials" \
  "$(curl -gs -o /dev/null -w '%{http_code}' $v6/private/s.txt)" "401"
check "protected with credentials" "$(curl -gs -u anna:geheim $v6/private/s.txt)" "secret"

# The chat remembers a nickname per client: ::1 and 127.0.0.1 are two.
curl -gs -o /dev/null --data-binary 'nick=Sechs&txt=hallo' "$v6/*chat/post.html"
curl -gs "$v6/*chat/post.html" | grep -q 'name=nick maxlength=31 value="Sechs"' \
  || fail "nickname of the IPv6 client not remembered"
curl -s "$v4/*chat/post.html" | grep -q 'name=nick maxlength=31 value=""' \
  || fail "the IPv4 client got the IPv6 client's nickname"

check "forwarded IPv6" "$(curl -gs -o /dev/null -w '%{http_code}' \
  -H 'X-Forwarded-For: 2001:DB8::7' $v6/fwd.txt)" "404"
curl -gs -o /dev/null -H 'X-Forwarded-For: fe80::1' $v6/linklocal.txt
curl -s -o /dev/null $v4/viaipv4.txt
for _ in $(seq 100); do grep -q 'viaipv4' "$WORK/out" && break; sleep 0.05; done

curl -gs -o /dev/null $v6/nope6
for _ in $(seq 100); do grep -q 'nope6' "$WORK/out" && break; sleep 0.05; done
grep -Eq '^[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  ::1 +not +nope6$' "$WORK/out" \
  || fail "log line of the IPv6 client"
grep -Eq '  2001:db8::7 +not +fwd\.txt$' "$WORK/out" || fail "log line of a forwarded IPv6 client"
grep -Eq '  ::1 +not +linklocal\.txt$' "$WORK/out" || fail "a link-local forwarded value was taken"
grep -Eq '  127\.0\.0\.1 +not +viaipv4\.txt$' "$WORK/out" || fail "IPv4 client through the dual-stack listener"
grep -Eq 'anna +private.s\.txt$' "$WORK/out" || fail "log line of the user"
stop_palvex

# Filter rules: a blocked client is closed without an answer (curl: 000).
status() { curl -gs -o /dev/null -w '%{http_code}' "$1/hello.txt"; }
start_on_free_port Root="$WORK/www/" IPFilter="block:::1"
check "IPv6 block" "$(status "http://[::1]:$port")" "000"
check "IPv6 block leaves IPv4" "$(status "http://127.0.0.1:$port")" "200"
stop_palvex
start_on_free_port Root="$WORK/www/" IPFilter="block:::/0,permit:::1-::2"
check "IPv6 permit over block" "$(status "http://[::1]:$port")" "200"
stop_palvex
start_on_free_port Root="$WORK/www/" IPFilter="block:127.0.0.0/8"
check "IPv4 prefix blocks" "$(status "http://127.0.0.1:$port")" "000"
check "IPv4 prefix leaves IPv6" "$(status "http://[::1]:$port")" "200"
stop_palvex

# Bind: one address only.
start_on_free_port Root="$WORK/www/" Bind=::1
check "bound to ::1" "$(status "http://[::1]:$port")" "200"
check "bound to ::1 refuses IPv4" "$(status "http://127.0.0.1:$port")" "000"
stop_palvex
start_on_free_port Root="$WORK/www/" "Bind=[::1]"
check "bound in brackets" "$(status "http://[::1]:$port")" "200"
stop_palvex
start_on_free_port Root="$WORK/www/" Bind=127.0.0.1
check "bound to 127.0.0.1 refuses IPv6" "$(status "http://[::1]:$port")" "000"
check "bound to 127.0.0.1" "$(status "http://127.0.0.1:$port")" "200"
stop_palvex
check "exit code" "$STOP_CODE" "0"
finish
