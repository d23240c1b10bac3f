#!/usr/bin/env bash
# A folder archive beyond every 32-bit limit: one file over 4 GiB and a whole
# archive over 5 GiB (sparse files, so the folder costs no disk) streams with
# the server's memory bounded, and unzip and Python read it whole.
. "$(dirname "$0")/lib.sh"

# The archive is written to disk once to be read back.
free_kb=$(df -Pk "$WORK" | awk 'NR == 2 {print $4}')
if [ "$free_kb" -lt $((12 * 1024 * 1024)) ]; then
  echo "SKIP: less than 12 GiB free in $WORK for the 5 GiB archive"
  exit 0
fi

mkdir -p "$WORK/www/big/inner"
truncate -s 4500M "$WORK/www/big/huge.bin"
truncate -s 700M "$WORK/www/big/inner/more.bin"
printf 'small' > "$WORK/www/big/inner/small.txt"
touch -d '2024-05-06 07:08:10' "$WORK/www/big/huge.bin"
start_on_free_port Root="$WORK/www/" ZipDownload=1

curl -s -o "$WORK/big.zip" "http://127.0.0.1:$port/big/*zip" &
curl_pid=$!
peak_kb=0
while kill -0 $curl_pid 2>/dev/null; do
  now=$(awk '/VmHWM/ {print $2}' "/proc/$PID/status" 2>/dev/null || echo 0)
  [ "${now:-0}" -gt "$peak_kb" ] && peak_kb=$now
  sleep 0.2
done
wait $curl_pid || fail "curl ended with an error"
# A sanitizer's shadow memory and quarantine say nothing about the program's.
if ldd "$PALVEX" | grep -Eq 'lib(asan|tsan)'; then
  echo "memory bound not checked: sanitizer build"
else
  [ "$peak_kb" -lt $((64 * 1024)) ] || fail "server peak memory $peak_kb KiB while streaming"
fi

unzip -tq "$WORK/big.zip" >"$WORK/unzip.txt" 2>&1 || fail "unzip -t: $(cat "$WORK/unzip.txt")"
python3 - "$WORK/big.zip" <<'PY' || fail "zipfile does not read the archive as the folder"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    sizes = {i.filename: i.file_size for i in z.infolist()}
    assert sizes == {"big/": 0, "big/huge.bin": 4500 << 20, "big/inner/": 0,
                     "big/inner/more.bin": 700 << 20, "big/inner/small.txt": 5}, sizes
    assert z.getinfo("big/huge.bin").date_time == (2024, 5, 6, 7, 8, 10)
    assert z.read("big/inner/small.txt") == b"small"
PY
rm -f "$WORK/big.zip"

stop_palvex
check "exit code on SIGTERM" "$STOP_CODE" "0"
finish
