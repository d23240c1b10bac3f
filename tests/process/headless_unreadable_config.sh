#!/usr/bin/env bash
# A configuration file that is there but cannot be read whole (too big, a
# folder in its place) stops the start with exit code 1 and a line naming
# the file and the reason; nothing listens, and the file stays as it was.
. "$(dirname "$0")/lib.sh"

mkdir -p "$WORK/root/private"
echo secret >"$WORK/root/private/s.txt"
{ printf 'AuthDir=private\r\nAuthUser=a:b\r\n'; head -c 17000000 /dev/zero | tr '\0' '#'; } \
  >"$WORK/palvex.ini"
before=$(md5sum <"$WORK/palvex.ini")

run_once() { # args...: runs with a ten-second guard, sets $code
  timeout 10 "$PALVEX" -headless -ActAsOriginExe="$WORK/palvex" "$@" >"$WORK/out" 2>"$WORK/err"
  code=$?
}

port=$(random_port)
run_once cfg=palvex.ini Port=$port Root="$WORK/root/"
check "exit code for an oversized file" "$code" "1"
check "stderr for an oversized file" "$(cat "$WORK/err")" \
  "palvex: cannot read the configuration file $WORK/palvex.ini (larger than 16 MiB), not started"
check "file kept" "$(md5sum <"$WORK/palvex.ini")" "$before"
curl -s --max-time 2 "http://127.0.0.1:$port/private/s.txt" >/dev/null && fail "something answered"

mkdir "$WORK/folder.ini"
run_once cfg=folder.ini Port=$port
check "exit code for a folder" "$code" "1"
grep -q "folder.ini (not a regular file), not started" "$WORK/err" || fail "no reason for a folder"
finish
