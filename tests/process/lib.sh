# Shared helpers of the process tests: a temporary program folder, a free
# loopback port, and starting/stopping `palvex -headless`.
set -u
PALVEX=$1
WORK=$(mktemp -d /tmp/palvex-proc-XXXXXX)
trap '[ "$PID" -gt 0 ] && kill $PID 2>/dev/null; rm -rf "$WORK"' EXIT
touch "$WORK/palvex"
PID=0
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { # check "what" actual expected
  [ "$2" = "$3" ] || fail "$1: got [$2], expected [$3]"
}

# free_port; where the program binds the port, start_on_free_port is the
# sound way.
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/free-port.sh"

# start_palvex args...: starts in the background with the temporary program folder.
# The previous run's lines move to $WORK/history: a start retried on another
# port may have said once what the retry no longer says.
start_palvex() {
  cat "$WORK/out" >>"$WORK/history" 2>/dev/null
  # Emptied here: the background start truncates them only when its fork runs,
  # and the wait below must not read the previous run's lines.
  : >"$WORK/out"
  : >"$WORK/err"
  "$PALVEX" -headless -ActAsOriginExe="$WORK/palvex" "$@" >"$WORK/out" 2>"$WORK/err" &
  PID=$!
  for _ in $(seq 200); do
    grep -q "Server gestartet\|NICHT gestartet" "$WORK/out" 2>/dev/null && return 0
    kill -0 $PID 2>/dev/null || return 0
    sleep 0.05
  done
}

# has_line pattern: true once the program's output has a matching line.
# The start lines after "Server gestartet" may come a little later (a slow
# sanitizer build), so this waits up to ten seconds for them.
has_line() {
  for _ in $(seq 200); do
    grep -q "$1" "$WORK/out" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# start_on_free_port args...: start_palvex with Port=<a random port> and the
# args, setting $port. The program's own bind is the only probe: when another
# process holds the port, the program says so and ends, and the next port is
# tried.
start_on_free_port() {
  for _ in $(seq 20); do
    port=$(random_port)
    start_palvex Port=$port "$@"
    grep -q "konnte nicht gestartet werden" "$WORK/out" 2>/dev/null || return 0
    wait $PID 2>/dev/null
    PID=0
  done
}

# stop_palvex: SIGTERM, then STOP_CODE = the exit code within ten seconds
# (124 on a hang).
stop_palvex() {
  kill -TERM $PID
  for _ in $(seq 200); do
    if ! kill -0 $PID 2>/dev/null; then
      wait $PID; STOP_CODE=$?; PID=0; return
    fi
    sleep 0.05
  done
  kill -9 $PID; STOP_CODE=124
}

finish() {
  [ $failures -eq 0 ] && echo "ok" && exit 0
  echo "--- stdout"; cat "$WORK/out" 2>/dev/null; echo "--- stderr"; cat "$WORK/err" 2>/dev/null
  [ -s "$WORK/history" ] && { echo "--- stdout of the earlier starts"; cat "$WORK/history"; }
  exit 1
}
