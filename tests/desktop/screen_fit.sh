#!/usr/bin/env bash
# The real window on a screen smaller than it at the desktop's scale: a
# 1280x1024 screen at scale 2 (the window would be 1436x960) must show it
# whole. Run inside an X server (xvfb-run); prints the window's geometry.
#   screen_fit.sh VARNEL SCREEN_W SCREEN_H
set -euo pipefail
VARNEL=$1 SW=$2 SH=$3
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$VARNEL" 2>/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
geometry=""
for _ in $(seq 50); do
  # The main window is the one with the program's WM_CLASS.
  geometry=$(xwininfo -root -tree | awk '/"Varnel": \("varnel"/ { print $(NF-1) }' | head -1)
  [ -n "$geometry" ] && break
  sleep 0.2
done
[ -n "$geometry" ] || { echo "no window appeared"; exit 1; }
echo "window: $geometry on ${SW}x${SH}"
# WxH+X+Y
IFS='x+' read -r w h x y <<<"$geometry"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$SW" ] && [ $((y + h)) -le "$SH" ] ||
  { echo "the window does not lie wholly on the screen"; exit 1; }
# Scaled down, not shown at its full 1436x960.
[ "$w" -lt 1436 ] || { echo "the window was not scaled down"; exit 1; }
