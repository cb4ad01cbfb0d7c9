#!/usr/bin/env bash
# Without a desktop session scripts/run stops at once, before it installs or
# builds anything, saying why and what runs without one; a display it can
# reach, a platform chosen by QT_QPA_PLATFORM, or DEMO_SERVER_ONLY let it go on.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/lib/desktop.bash"
top="$(mktemp -d)"
listener=""
trap '[ -z "$listener" ] || kill "$listener" 2>/dev/null; rm -rf "$top"' EXIT
fail() { echo "$*"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DEMO_SERVER_ONLY

# reason_is EXPECTED [NAME=VALUE...]: what no_desktop_reason says in that environment.
reason_is() {
  local expected="$1" said
  shift
  said="$(env "$@" bash -c '. "$1"; no_desktop_reason' _ "$here/lib/desktop.bash")"
  [ "$said" = "$expected" ] || fail "with $*: said '$said', not '$expected'"
}
reason_is "neither DISPLAY nor WAYLAND_DISPLAY is set"
reason_is "DISPLAY is :987654, but no X server listens there" DISPLAY=:987654
reason_is "" DISPLAY=:987654 QT_QPA_PLATFORM=offscreen
# A platform that draws on a display server needs that server.
reason_is "the platform xcb is asked for, but DISPLAY is not set" QT_QPA_PLATFORM=xcb
reason_is "DISPLAY is :987654, but no X server listens there" DISPLAY=:987654 QT_QPA_PLATFORM=xcb
reason_is "the platform wayland is asked for, but WAYLAND_DISPLAY is not set" QT_QPA_PLATFORM=wayland DISPLAY=:987654
reason_is "" DISPLAY=otherhost:10.0
reason_is "WAYLAND_DISPLAY is wl-test, but no Wayland server listens there" WAYLAND_DISPLAY=wl-test XDG_RUNTIME_DIR="$top"
# Listening sockets: a Wayland one in the runtime folder, an X one in the
# abstract namespace (as a container sharing the host's network sees it).
# And an X server listening on TCP only, at 6000 + its number on this machine.
python3 - "$top/wl-test" <<'EOF' &
import os, socket, sys, time
wayland = socket.socket(socket.AF_UNIX); wayland.bind(sys.argv[1]); wayland.listen()
x = socket.socket(socket.AF_UNIX); x.bind("\0/tmp/.X11-unix/X987655"); x.listen()
tcp = socket.socket()
for number in range(5400, 5500):
    if os.path.exists("/tmp/.X11-unix/X%d" % number): continue
    try: tcp.bind(("127.0.0.1", 6000 + number)); break
    except OSError: pass
tcp.listen()
with open(sys.argv[1] + ".tcp", "w") as f: f.write(str(number))
open(sys.argv[1] + ".up", "w").close()
time.sleep(60)
EOF
listener=$!
for _ in $(seq 1 100); do [ -e "$top/wl-test.up" ] && break; sleep 0.05; done
reason_is "" WAYLAND_DISPLAY=wl-test XDG_RUNTIME_DIR="$top"
reason_is "" DISPLAY=:987655.0
reason_is "" DISPLAY=:987655.0 QT_QPA_PLATFORM="wayland;xcb"
tcp_only="$(cat "$top/wl-test.tcp")"
reason_is "" DISPLAY=":$tcp_only"
reason_is "" DISPLAY=":$tcp_only.0" QT_QPA_PLATFORM=xcb
reason_is "DISPLAY is unix:$tcp_only, but no X server listens there" DISPLAY="unix:$tcp_only"

# scripts/run in a checkout whose package step only notes that it was reached.
mkdir -p "$top/checkout/scripts/lib"
cp "$here/run" "$top/checkout/scripts/"
cp "$here"/lib/*.bash "$top/checkout/scripts/lib/"
printf '#!/usr/bin/env bash\ntouch "%s/reached"\nexit 3\n' "$top" >"$top/checkout/scripts/install-deps"
chmod +x "$top/checkout/scripts/install-deps"
status=0
said="$(bash "$top/checkout/scripts/run" 2>&1)" || status=$?
[ "$status" = 2 ] || fail "scripts/run without a desktop ended with $status: $said"
[ ! -e "$top/reached" ] && [ ! -e "$top/checkout/build" ] || fail "scripts/run went on to install or build: $said"
for part in "No desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set)" "scripts/test" \
  "DEMO_SERVER_ONLY=1 scripts/run"; do
  [[ "$said" == *"$part"* ]] || fail "scripts/run did not say '$part': $said"
done
status=0
said="$(env QT_QPA_PLATFORM=xcb bash "$top/checkout/scripts/run" 2>&1)" || status=$?
[ "$status" = 2 ] && [ ! -e "$top/reached" ] || fail "with QT_QPA_PLATFORM=xcb and no DISPLAY scripts/run went on: $said"
for setting in DEMO_SERVER_ONLY=1 QT_QPA_PLATFORM=offscreen; do
  rm -f "$top/reached"
  status=0
  env "$setting" bash "$top/checkout/scripts/run" >/dev/null 2>&1 || status=$?
  [ "$status" = 3 ] && [ -e "$top/reached" ] || fail "with $setting scripts/run did not go on (ended with $status)"
done
