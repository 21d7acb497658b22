#!/usr/bin/env bash
# Starts the desktop program, or explains how to convert without a display.
BUILD=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display available: convert from the command line instead, e.g. $BUILD/bin/wordmill input=file.pdf output=file.rtf"
  exit 0
fi
exec "$BUILD/bin/varnel"
