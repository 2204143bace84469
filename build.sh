#!/usr/bin/env bash
# Quivera's one command.
#
#   ./build.sh         install what is missing, build every deliverable into dist/ and
#                      render the demo clip into dist/demo/
#   ./build.sh test    install what is missing, build, and run every test suite: native,
#                      sanitizers, and the Windows builds under Wine
#   ./build.sh bench   install what is missing, build natively and print the renderer's
#                      speed table (every pass at every SIMD level, memory per pixel)
#
# Builds: build/win64, build/win32 (which also makes the installer, embedding both
# plug-in builds), build/native, and for tests build/sanitize and build/tsan.
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-all}
case "$mode" in all|test|bench) ;; *) echo "usage: ./build.sh [test|bench]" >&2; exit 2 ;; esac

jobs=$(nproc 2>/dev/null || echo 2)

# ---- set-up ------------------------------------------------------------------------

packages=(
  cmake ninja-build g++ python3 pkg-config
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine64 wine32:i386 xvfb xauth fonts-wine fonts-dejavu-core
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libopenimageio-dev zlib1g-dev imagemagick icoutils
  frei0r-plugins-dev ffmpeg melt
)

setup() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "== installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# ---- build -------------------------------------------------------------------------

build_preset() {
  echo "== building $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

collect() {
  rm -rf dist/win64 dist/win32 dist/linux dist/frei0r dist/QuiveraInstaller.exe
  mkdir -p dist/win64 dist/win32 dist/linux dist/frei0r
  cp build/win64/Quivera.aex build/win64/quivera-render.exe dist/win64/
  cp build/win32/Quivera.aex build/win32/quivera-render.exe dist/win32/
  cp build/native/Quivera.so build/native/quivera-render dist/linux/
  cp build/native/frei0r/quivera.so dist/frei0r/
  if [ -f build/win32/QuiveraInstaller.exe ]; then cp build/win32/QuiveraInstaller.exe dist/; fi
  echo "== deliverables in dist/:"
  (cd dist && find . -maxdepth 2 -type f ! -path './demo/*' | sort)
}

build_all() {
  build_preset win64
  build_preset win32   # after win64: the installer embeds both plug-in builds
  build_preset native
  collect
}

demo() {
  if [ -x scripts/render-demo.sh ]; then scripts/render-demo.sh; fi
}

run_tests() {
  build_preset sanitize
  echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  ctest --test-dir build/sanitize -j "$jobs" --output-on-failure
  build_preset tsan
  echo "== band scheduler tests under ThreadSanitizer"
  ctest --test-dir build/tsan -j "$jobs" --output-on-failure -L tsan
  echo "== all test suites: native, and both Windows builds under Wine"
  ctest --test-dir build/native -j "$jobs" --output-on-failure
}

setup
if [ "$mode" = bench ]; then
  build_preset native
  echo "== renderer benchmark (build/native/render_bench)"
  build/native/render_bench
  exit 0
fi
build_all
if [ "$mode" = test ]; then
  run_tests
else
  demo
fi
