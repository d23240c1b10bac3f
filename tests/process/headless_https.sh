#!/usr/bin/env bash
# HTTPS beside HTTP with real clients: the made certificate, curl, openssl
# s_client, byte-level checks in Python, the redirect of protected folders
# from the plain port, bad input, a replaced certificate and a stop during a
# TLS download.
. "$(dirname "$0")/lib.sh"
client="python3 $(dirname "$0")/https_client.py"

mkdir -p "$WORK/www/geheim"
echo hello > "$WORK/www/a.txt"
echo secret > "$WORK/www/geheim/s.txt"
head -c 3000000 /dev/urandom > "$WORK/www/big.bin"
cert="$WORK/https-cert.pem"
key="$WORK/https-key.pem"

# start_https args...: the program with a free plain port ($port) and a free
# HTTPS port ($hport). The HTTPS line follows the plain start lines and may
# come late in a slow (sanitizer) build. Only the first try makes the
# certificate, and a try may fail on either port: all_out gives every try's
# lines.
start_https() {
  : >"$WORK/out"
  : >"$WORK/history"
  for _ in $(seq 10); do
    hport=$(free_port)
    start_on_free_port HttpsPort=$hport "$@"
    has_line "HTTPS an Port\|HTTPS NICHT"
    grep -q "HTTPS an Port\|HTTPS NICHT" "$WORK/out" && ! grep -q "öffnen" "$WORK/out" && return
    stop_palvex
  done
}
all_out() { cat "$WORK/history" "$WORK/out"; }
fingerprint_of() { openssl x509 -in "$1" -noout -fingerprint -sha256 | cut -d= -f2; }

start_https Root="$WORK/www/" AuthDir=geheim:A AuthUser=anna:pw:A
all_out | grep -q "Selbstsigniertes Zertifikat angelegt: $cert" || fail "no line on the made certificate"
grep -q "Im Browser: https://localhost:$hport/" "$WORK/out" || fail "no https address line"
made=$(fingerprint_of "$cert")
grep -q "Zertifikat SHA-256: $made" "$WORK/out" || fail "start line does not name the fingerprint $made"
check "key readable by its owner only" "$(stat -c %a "$key")" "600"
openssl x509 -in "$cert" -noout -ext subjectAltName | grep -q "DNS:localhost.*IP Address:127.0.0.1.*IP Address:0:0:0:0:0:0:0:1" ||
  fail "names of the made certificate"
openssl x509 -in "$cert" -noout -text | grep -q "ASN1 OID: prime256v1" || fail "not P-256"

# curl trusts the made certificate by name and by address.
check "curl by name" "$(curl -s --cacert "$cert" https://localhost:$hport/a.txt)" "hello"
check "curl by address" "$(curl -s --cacert "$cert" https://127.0.0.1:$hport/a.txt)" "hello"
check "curl password" "$(curl -s --cacert "$cert" -u anna:pw https://localhost:$hport/geheim/s.txt)" "secret"
check "curl follows to https" \
  "$(curl -s --location-trusted --cacert "$cert" -u anna:pw http://localhost:$port/geheim/s.txt)" "secret"

# Protocols and ciphers.
s_client() { echo | timeout 10 openssl s_client -connect 127.0.0.1:$hport "$@" 2>&1; }
s_client -tls1_3 | grep -q "^New, TLSv1.3, Cipher is TLS_" || fail "TLS 1.3"
s_client -tls1_2 | grep -Eq "^New, TLSv1.2, Cipher is ECDHE-ECDSA-(AES[0-9]+-GCM|CHACHA20)" ||
  fail "TLS 1.2 cipher"
s_client -tls1_2 | grep -q "^Compression: NONE" || fail "compression"
s_client -tls1_1 | grep -q "^New, (NONE), Cipher is (NONE)" || fail "TLS 1.1 accepted"
s_client -tls1_2 -cipher AES128-SHA256 | grep -q "Cipher is (NONE)" || fail "static RSA/CBC accepted"
s_client -tls1_2 -cipher ECDHE-ECDSA-AES128-SHA | grep -q "Cipher is (NONE)" || fail "CBC accepted"

for what in answers plain faults stalled; do
  $client $what "$cert" $port $hport "$WORK/www/big.bin" || fail "python $what"
done

# A replaced certificate is taken by the next connection.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=localhost \
  -keyout "$WORK/new-key.pem" -out "$WORK/new-cert.pem" 2>/dev/null
cat "$WORK/new-key.pem" > "$key"
cat "$WORK/new-cert.pem" > "$cert"
check "replaced certificate" "$($client fingerprint - $port $hport)" "$(fingerprint_of "$cert")"
check "served with it" "$(curl -s --cacert "$cert" https://localhost:$hport/a.txt)" "hello"
stop_palvex
check "exit code" "$STOP_CODE" "0"

# A later start keeps the pair.
start_https Root="$WORK/www/" Limit=Request:1KBps
all_out | grep -q "angelegt" && fail "certificate made again"
grep -q "Zertifikat SHA-256: $(fingerprint_of "$cert")" "$WORK/out" || fail "pair not reused"
# SIGTERM during a throttled TLS download ends it within a few seconds.
curl -s --cacert "$cert" -o /dev/null https://localhost:$hport/big.bin &
curl_pid=$!
for _ in $(seq 100); do grep -q "big.bin" "$WORK/out" && break; sleep 0.05; done
start=$(date +%s)
stop_palvex
check "exit code during a TLS download" "$STOP_CODE" "0"
[ $(( $(date +%s) - start )) -le 4 ] || fail "stop took too long"
wait $curl_pid 2>/dev/null

# A key that cannot be read: said clearly, plain HTTP serves on.
start_https Root="$WORK/www/" CertFile="$cert" KeyFile="$WORK/missing-key.pem" AuthDir=geheim:A AuthUser=anna:pw:A
grep -q "HTTPS NICHT gestartet: Schlüssel $WORK/missing-key.pem: No such file or directory" "$WORK/out" ||
  fail "no clear line on the missing key"
check "plain HTTP without key" "$(curl -s http://127.0.0.1:$port/a.txt)" "hello"
check "challenged as before without HTTPS" \
  "$(curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:$port/geheim/s.txt)" "401"
stop_palvex

# A port another program holds, plain or HTTPS: said clearly, and the pair
# made on the way is named all the same.
rm -f "$cert" "$key"
holder=$(mktemp -u "$WORK/holder-XXXX")
python3 -c "import socket,sys,time
s=socket.socket(); s.bind(('127.0.0.1',0)); s.listen()
print(s.getsockname()[1], flush=True); time.sleep(60)" >"$holder" &
holder_pid=$!
for _ in $(seq 100); do [ -s "$holder" ] && break; sleep 0.05; done
held=$(cat "$holder")
start_palvex Root="$WORK/www/" Port=$held HttpsPort=$(free_port)
for _ in $(seq 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
if kill -0 $PID 2>/dev/null; then
  fail "started on a held plain port"
  stop_palvex
else
  wait $PID
  check "exit code on a held plain port" "$?" "1"
  PID=0
fi
grep -q "konnte nicht gestartet werden" "$WORK/out" || fail "held plain port not said"
grep -q "Selbstsigniertes Zertifikat angelegt: $cert" "$WORK/out" || fail "pair made before a failed start not named"
rm -f "$cert" "$key"
start_on_free_port Root="$WORK/www/" HttpsPort=$held
has_line "Selbstsigniertes Zertifikat angelegt: $cert" || fail "pair made for a shut port not named"
grep -q "HTTPS NICHT gestartet: Port $held lässt sich nicht öffnen" "$WORK/out" || fail "no line on the held port"
check "plain HTTP beside a held HTTPS port" "$(curl -s http://127.0.0.1:$port/a.txt)" "hello"
stop_palvex
kill $holder_pid
finish
