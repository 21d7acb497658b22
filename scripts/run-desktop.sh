#!/usr/bin/env bash
# Starts the desktop program, or explains how to convert without a display.
BUILD=${1:-build}
no_display() {
  echo "No display available ($1): convert from the command line instead, e.g. $BUILD/bin/wordmill input=file.pdf output=file.rtf"
  exit 0
}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  no_display "DISPLAY is not set"
fi
# A local X display whose server is gone would only end in a toolkit error.
if [ -z "${WAYLAND_DISPLAY:-}" ] && [[ "${DISPLAY}" =~ ^:([0-9]+)(\.[0-9]+)?$ ]]; then
  [ -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ] || no_display "no X server answers on $DISPLAY"
fi
exec "$BUILD/bin/varnel"
