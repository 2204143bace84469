#!/usr/bin/env bash
# Photographs the toolkit's controls on a virtual display for the README:
# docs/toolkit-controls.png and docs/toolkit-popup.png.
#
#   tests/installer/toolkit-screenshots.sh [WIN32_BUILD_DIR] [OUT_DIR]
#
# Needs the win32 build (toolkit_gallery.exe). Uses a Wine prefix and an Xvfb display of
# its own (build/screenshots), so running tests are not disturbed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/win32}
out=${2:-docs}
source tests/wine/screenshot-session.sh
mkdir -p "$out"

for scene in controls popup; do
  log="$state/$scene.log"
  : >"$log"
  wine "$build/toolkit_gallery.exe" "$scene" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    grep -q '^ready' "$log" && break
    sleep 0.1
  done
  read -r _ left top right bottom < <(grep '^ready' "$log" | tr -d '\r')
  import -window root "$state/$scene-screen.png"
  convert "$state/$scene-screen.png" -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
    "$out/toolkit-$scene.png"
  wait "$pid"
  echo "$out/toolkit-$scene.png"
done
