# Sourced by scripts/run.
#
# The program opens windows: without a desktop session (a display server it
# can reach) it would stop at start, after a build of many minutes. Its
# toolkit takes the X display DISPLAY names or the Wayland one WAYLAND_DISPLAY
# names, unless QT_QPA_PLATFORM picks another way to draw.

# Whether an X server listens at DISPLAY: for a local display (":0", ":0.0")
# its socket in /tmp/.X11-unix, or the abstract one a container may share;
# a display on another host (ssh -X) is taken as it is.
x_display_reachable() {
  local number
  [[ "$DISPLAY" =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]] || return 0
  number="${BASH_REMATCH[2]}"
  [ -S "/tmp/.X11-unix/X$number" ] || grep -qF "@/tmp/.X11-unix/X$number" /proc/net/unix 2>/dev/null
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
