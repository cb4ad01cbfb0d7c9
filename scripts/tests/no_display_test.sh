#!/usr/bin/env bash
# The program started where no window can open says why and ends (status 2),
# never with the toolkit's abort and its crash text. $1: the program.
set -euo pipefail
program="$1"
here="$(mktemp -d)"
trap 'rm -rf "$here"' EXIT
cd "$here"
for setting in "" "QT_QPA_PLATFORM=xcb" "DISPLAY=:987654"; do
  status=0
  said="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $setting "$program" 2>&1)" || status=$?
  [ "$status" = 2 ] || { echo "with '$setting' the program ended with $status: $said"; exit 1; }
  [[ "$said" == *"cannot open its windows here"*"graphical desktop session"* ]] ||
    { echo "with '$setting' the program said: $said"; exit 1; }
  [[ "$said" != *"Reinstalling"* ]] || { echo "with '$setting' the toolkit's crash text: $said"; exit 1; }
done
