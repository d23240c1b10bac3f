#!/usr/bin/env bash
# palvex -headless with UploadDir: curl -F stores files where the setting
# allows it, refuses elsewhere, and each upload is one line on stdout.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/www/inbox" "$WORK/www/other"
printf 'x' > "$WORK/www/other/x.txt"
printf 'holiday' > "$WORK/photo.jpg"
start_on_free_port Root="$WORK/www/" "UploadDir=inbox:*" MaxUploadMB=1
url="http://127.0.0.1:$port"

check "upload" "$(curl -s -o /dev/null -w '%{http_code}' -F file=@"$WORK/photo.jpg" "$url/inbox/")" "200"
check "stored" "$(cat "$WORK/www/inbox/photo.jpg")" "holiday"
check "same name again" "$(curl -s -F file=@"$WORK/photo.jpg" "$url/inbox/" | grep -c 'photo (2).jpg')" "1"
check "not an upload folder" \
  "$(curl -s -o /dev/null -w '%{http_code}' -F file=@"$WORK/photo.jpg" "$url/other/")" "403"
head -c 2000000 /dev/zero > "$WORK/big.bin"
check "over MaxUploadMB" \
  "$(curl -s -o /dev/null -w '%{http_code}' -F file=@"$WORK/big.bin" "$url/inbox/")" "413"
check "form in the listing" "$(curl -s "$url/inbox/" | grep -c 'class="UploadForm"')" "1"
check "files in the folder" "$(ls -A "$WORK/www/inbox" | tr '\n' ' ')" "photo (2).jpg photo.jpg "
sleep 0.2
check "one line per upload" "$(grep -Ec '127\.0\.0\.1 +post +inbox\\$' "$WORK/out")" "2"
grep -Eq '127\.0\.0\.1 +fbdd +other\\$' "$WORK/out" || fail "log line for the 403"
grep -Eq '127\.0\.0\.1 +big +inbox\\$' "$WORK/out" || fail "log line for the 413"

stop_palvex
check "exit code on SIGTERM" "$STOP_CODE" "0"
finish
