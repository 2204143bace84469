#!/usr/bin/env bash
# Photographs every page of the installer's wizard and its error popup on a virtual
# display for the README: docs/installer-*.png.
#
#   tests/installer/app/installer-screenshots.sh [WIN32_BUILD_DIR] [OUT_DIR]
#
# Needs the win32 build (installer_window_tests.exe, whose screenshot tour takes the
# pictures). Uses a Wine prefix and an Xvfb display of its own (build/screenshots), so
# running tests are not disturbed.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=$(cd "${1:-build/win32}" && pwd)
out=${2:-docs}
mkdir -p "$out"
out=$(cd "$out" && pwd)
source tests/wine/screenshot-session.sh

# Wine sees the Linux file system as drive Z:.
QUIVERA_SCREENSHOTS="Z:${out//\//\\}" wine "$build/installer_window_tests.exe" \
  --gtest_filter='ScreenshotTour.*'
ls "$out"/installer-*.png
