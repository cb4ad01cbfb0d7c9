# Sourced by scripts/run.
#
# The program opens windows: without a desktop session (a display server it
# can reach) it would stop at start, after a build of many minutes. Its
# toolkit takes the X display DISPLAY names or the Wayland one WAYLAND_DISPLAY
# names, unless QT_QPA_PLATFORM picks another way to draw.

# Whether an X server listens at DISPLAY, as the X library reaches it: for a
# display on this machine (":0", "unix:0.0") its socket in the abstract
# namespace (which a container may share), then /tmp/.X11-unix/X<n>, and
# for one named without "unix" TCP port 6000 + <n> of this machine (an X
# server that listens on TCP only); a display on another host (ssh -X) is
# taken as it is. The program checks the same as it starts (display_check.h).
x_display_reachable() {
  local number
  [[ "$DISPLAY" =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]] || return 0
  number="${BASH_REMATCH[2]}"
  grep -qE "^[^ ]+ [^ ]+ [^ ]+ 00010000 .* @/tmp/\.X11-unix/X$number\$" /proc/net/unix 2>/dev/null && return 0
  [ -S "/tmp/.X11-unix/X$number" ] && return 0
  [ -z "${BASH_REMATCH[1]}" ] && [ "$number" -le 59535 ] || return 1
  timeout 3 bash -c 'exec 3<>"/dev/tcp/localhost/$1"' _ "$((6000 + number))" 2>/dev/null
}

wayland_display_reachable() {
  local socket="$WAYLAND_DISPLAY"
  [[ "$socket" == /* ]] || socket="${XDG_RUNTIME_DIR:-/nonexistent}/$socket"
  [ -S "$socket" ]
}

# Prints why the program could not open its windows here; nothing where it can.
# QT_QPA_PLATFORM (one way to draw, or several separated by ";") asks for X
# (xcb) or Wayland, which then must be reachable, or a way that needs no
# display server (offscreen, vnc, ...). The program checks the same as it starts.
no_desktop_reason() {
  local platform="${QT_QPA_PLATFORM:-}" x= wayland= way
  local -a ways
  if [ -z "$platform" ]; then
    x=1 wayland=1
  else
    IFS=';' read -ra ways <<<"$platform"
    for way in "${ways[@]}"; do
      case "${way%%:*}" in
        xcb*) x=1 ;;
        wayland*) wayland=1 ;;
        "") ;;
        *) return 0 ;;
      esac
    done
  fi
  if [ -n "$wayland" ] && [ -n "${WAYLAND_DISPLAY:-}" ] && wayland_display_reachable; then return 0; fi
  if [ -n "$x" ] && [ -n "${DISPLAY:-}" ] && x_display_reachable; then return 0; fi
  if [ -n "$x" ] && [ -n "${DISPLAY:-}" ]; then
    echo "DISPLAY is $DISPLAY, but no X server listens there"
  elif [ -n "$wayland" ] && [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "WAYLAND_DISPLAY is $WAYLAND_DISPLAY, but no Wayland server listens there"
  elif [ -n "$x" ] && [ -n "$wayland" ]; then
    echo "neither DISPLAY nor WAYLAND_DISPLAY is set"
  else
    echo "the platform $platform is asked for, but $([ -n "$x" ] && echo DISPLAY || echo WAYLAND_DISPLAY) is not set"
  fi
}
