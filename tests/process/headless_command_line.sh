#!/usr/bin/env bash
# --help and --version print their text and end with 0 before anything
# starts: no port, no window (a display platform is set), no folder made.
# An argument the program cannot use is one warning line on stderr, and the
# server starts all the same.
. "$(dirname "$0")/lib.sh"

port=$(free_port)
run_guarded() { # run_guarded args...: the program with a guard against a hang
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" timeout 20 \
    "$PALVEX" -ActAsOriginExe="$WORK/palvex" Port="$port" "$@" >"$WORK/out" 2>"$WORK/err"
}

for asks in --help -h "Port=abc --help" "Bogus --help"; do
  # shellcheck disable=SC2086
  run_guarded $asks
  check "exit code of $asks" "$?" "0"
  grep -q '^Aufruf:' "$WORK/out" || fail "no usage for $asks"
  grep -q '^  Port=ZAHL ' "$WORK/out" || fail "no Port line for $asks"
  [ -s "$WORK/err" ] && fail "stderr for $asks: $(cat "$WORK/err")"
done
run_guarded --version
check "exit code of --version" "$?" "0"
grep -qx 'palvex [0-9][0-9.]*' "$WORK/out" || fail "version line: $(cat "$WORK/out")"
[ -e "$WORK/WebRoot" ] && fail "a root folder was made"
[ -e "$WORK/palvex.ini" ] && fail "a configuration was written"

start_on_free_port Bogus=1
grep -q "Server gestartet" "$WORK/out" || fail "not started beside an unknown argument"
check "stderr lines" "$(wc -l <"$WORK/err")" "1"
grep -q '"Bogus=1"' "$WORK/err" || fail "the warning does not name the argument"
stop_palvex
check "exit code after SIGTERM" "$STOP_CODE" "0"

start_on_free_port Port=abc
check "stderr lines for Port=abc plus a port" "$(grep -c 'Port=abc' "$WORK/err")" "1"
stop_palvex
finish
