#!/usr/bin/env bash
# Builds the Debian package, has lintian check it (no error, no warning),
# unpacks it with dpkg-deb -x into a temporary folder, checks its layout,
# dependencies and metadata (manual page, AppStream, menu entry, systemd user
# unit), and runs the unpacked program: --help, --version, and headless
# against requests (a file, and a template it finds in share/).
set -u
BUILD=$1
WORK=$(mktemp -d /tmp/palvex-deb-XXXXXX)
PID=0
trap '[ "$PID" -gt 0 ] && kill $PID 2>/dev/null; rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# systemd-analyze verify of the user unit, in a container without a running
# systemd too: a user manager is only simulated (it wants XDG_RUNTIME_DIR),
# the command must be executable, so the copy checked names the unpacked
# program, and the Documentation= page is looked up by man in the package.
check_unit() {
  mkdir -p "$WORK/unit" "$WORK/runtime"
  sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$root/$unit" >"$WORK/unit/palvex.service"
  XDG_RUNTIME_DIR="$WORK/runtime" MANPATH="$root/usr/share/man" \
    systemd-analyze --user verify "$WORK/unit/palvex.service" >"$WORK/verify" 2>&1
  [ $? -eq 0 ] && [ ! -s "$WORK/verify" ] || fail "systemd-analyze verify: $(cat "$WORK/verify")"
}

(cd "$BUILD" && cpack -G DEB -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1) \
  || { cat "$WORK/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$WORK"/pkg/palvex_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$WORK/cpack.log"; echo "FAIL: no package"; exit 1; }

# Every finding of lintian counts but the notes (I:) and its word on root.
lintian --no-cfg "$deb" >"$WORK/lintian" 2>&1
findings=$(grep -v '^I: \|^running with root privileges' "$WORK/lintian")
[ -z "$findings" ] || fail "lintian: $findings"

root="$WORK/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
window=""
[ -e "$BUILD/palvex-window.so" ] && window=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/palvex/palvex-window.so
manual=usr/share/man/man1/palvex.1.gz
metainfo=usr/share/metainfo/org.example.palvex.Palvex.metainfo.xml
unit=usr/lib/systemd/user/palvex.service
for f in usr/bin/palvex $window usr/share/palvex/System/Templates/dir.css \
         usr/share/palvex/Help/DE/index.html usr/share/applications/palvex.desktop \
         usr/share/icons/hicolor/48x48/apps/palvex.png \
         usr/share/icons/hicolor/scalable/apps/palvex.svg \
         $manual $metainfo $unit usr/share/doc/palvex/copyright usr/share/doc/palvex/changelog.gz; do
  [ -e "$root/$f" ] || fail "missing $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
needs() { grep -q "$1" <<<"$depends" || fail "Depends lacks $1: $depends"; }
for lib in libc6 libjpeg62-turbo libpng16-16 libgif7 libtiff6; do needs $lib; done
linked=$(readelf -d "$root/usr/bin/palvex" ${window:+"$root/$window"} | grep NEEDED)
readelf -d "$root/usr/bin/palvex" | grep -q libQt6 && fail "the program itself links Qt"
grep -q libcurl <<<"$linked" && needs libcurl4
grep -q libQt6Widgets <<<"$linked" && needs libqt6widgets6
grep -q '^Exec=palvex$' "$root/usr/share/applications/palvex.desktop" || fail "menu entry Exec"

# The unpacked program answers --help and --version without starting.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$root/usr/bin/palvex" --help 2>&1)
code=$?
[ "$code" -eq 0 ] || fail "--help exit code $code"
grep -q '^Aufruf:' <<<"$help" || fail "--help: $help"
version=$(timeout 20 "$root/usr/bin/palvex" --version)
[ "$version" = "palvex $(dpkg-deb -f "$deb" Version)" ] || fail "--version: [$version]"

# The manual page: readable by man, without a warning from groff, naming
# every setting --help names.
page=$(MANWIDTH=80 man -P cat -l "$root/$manual" 2>"$WORK/man.err")
[ $? -eq 0 ] && [ ! -s "$WORK/man.err" ] || fail "man -l: $(cat "$WORK/man.err")"
man --warnings -l "$root/$manual" 2>"$WORK/man.err" >/dev/null
[ -s "$WORK/man.err" ] && fail "man --warnings: $(cat "$WORK/man.err")"
for key in $(grep -o '^  [A-Za-z]*=' <<<"$help"); do
  grep -q "^       $key" <<<"$page" || fail "the manual lacks $key"
done
for section in DATEIEN SIGNALE EXIT-STATUS; do
  grep -q "^$section" <<<"$page" || fail "the manual lacks $section"
done

# Metadata, menu entry and unit pass their validators (no network).
appstreamcli validate --no-net "$root/$metainfo" >"$WORK/as" 2>&1 || fail "appstreamcli: $(cat "$WORK/as")"
desktop-file-validate "$root/usr/share/applications/palvex.desktop" >"$WORK/dfv" 2>&1
[ $? -eq 0 ] && [ ! -s "$WORK/dfv" ] || fail "desktop-file-validate: $(cat "$WORK/dfv")"
check_unit

. "$(dirname "$0")/../../scripts/free-port.sh"
port=$(free_port)
mkdir -p "$WORK/www" "$WORK/home"
printf 'aus dem Paket' >"$WORK/www/probe.txt"
# The command of the user unit, as systemd would start it, on a test port.
read -r -a service_command <<<"$(sed -n 's/^ExecStart=//p' "$root/$unit")"
[ "${service_command[0]}" = /usr/bin/palvex ] || fail "unit starts ${service_command[0]}"
HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
  "$root${service_command[0]}" "${service_command[@]:1}" Port="$port" Root="$WORK/www/" \
  >"$WORK/out" 2>"$WORK/err" &
PID=$!
for _ in $(seq 100); do
  grep -q "gestartet" "$WORK/out" 2>/dev/null && break
  sleep 0.05
done
body=$(curl -s --max-time 10 "http://127.0.0.1:$port/probe.txt")
[ "$body" = "aus dem Paket" ] || fail "file answer: [$body]"
css=$(curl -s --max-time 10 "http://127.0.0.1:$port/*extra/dir.css")
cmp -s <(printf '%s' "$css") <(printf '%s' "$(cat "$root/usr/share/palvex/System/Templates/dir.css")") \
  || fail "template from share/palvex not served"
kill -TERM $PID
wait $PID
code=$?
PID=0
[ "$code" -eq 0 ] || fail "exit code $code"

# The window from the installed module, on the offscreen platform.
if [ -n "$window" ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" \
    HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
    "$root/usr/bin/palvex" Port="$port" Root="$WORK/www/" >"$WORK/out" 2>"$WORK/err" &
  PID=$!
  body=""
  for _ in $(seq 100); do
    body=$(curl -s --max-time 2 "http://127.0.0.1:$port/probe.txt") && [ -n "$body" ] && break
    sleep 0.1
  done
  [ "$body" = "aus dem Paket" ] || fail "file answer with the window: [$body]"
  grep -q "no window" "$WORK/err" && fail "the window module was not loaded"
  kill -TERM $PID
  wait $PID
  code=$?
  PID=0
  [ "$code" -eq 0 ] || fail "exit code with the window $code"
fi

if [ $failures -ne 0 ]; then
  echo "--- stdout"; cat "$WORK/out"; echo "--- stderr"; cat "$WORK/err"
  exit 1
fi
echo "ok: $(basename "$deb")"
