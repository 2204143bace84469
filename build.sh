#!/usr/bin/env bash
# Quivera's one command.
#
#   ./build.sh         install what is missing, build every deliverable into dist/ and
#                      render the demo clip into dist/demo/
#   ./build.sh test    install what is missing, build, and run every test suite: the
#                      formatting check, native, sanitizers (the fuzz corpora replayed
#                      among them), and the Windows builds under Wine
#   ./build.sh fuzz SECONDS
#                      build the fuzz targets (clang, libFuzzer, ASan+UBSan) and run each
#                      for SECONDS, starting from its committed corpus; prints executions,
#                      coverage and findings (kept in build/fuzz/findings/)
#   ./build.sh bench   install what is missing, build natively and print the renderer's
#                      speed table (every pass at every SIMD level, memory per pixel)
#                      and the frames per second with 1, 2 and 4 frames in flight
#
# Builds: build/win64, build/win32 (which also makes the installer, embedding both
# plug-in builds), build/native, and for tests build/sanitize and build/tsan; fuzzing
# builds build/fuzz. In CI (CI=true) every build treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-all}
usage() { echo "usage: ./build.sh [test | bench | fuzz SECONDS]" >&2; exit 2; }
case "$mode" in
  all|test|bench) ;;
  fuzz) [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || usage; fuzz_seconds=$2 ;;
  *) usage ;;
esac

jobs=$(nproc 2>/dev/null || echo 2)

# ---- set-up ------------------------------------------------------------------------

packages=(
  cmake ninja-build g++ python3 pkg-config
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine64 wine32:i386 xvfb xauth fonts-wine fonts-dejavu-core
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libopenimageio-dev zlib1g-dev imagemagick icoutils
  clang libclang-rt-14-dev clang-format
  frei0r-plugins-dev ffmpeg melt
  libxml2-utils qtdeclarative5-dev-tools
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

werror=OFF
[ "${CI:-}" = true ] && werror=ON

build_preset() {
  echo "== building $1"
  cmake --preset "$1" -DQUIVERA_WERROR="$werror" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

collect() {
  rm -rf dist/win64 dist/win32 dist/linux dist/frei0r dist/ofx dist/QuiveraInstaller.exe
  mkdir -p dist/win64 dist/win32 dist/linux dist/frei0r dist/ofx
  cp build/win64/Quivera.aex build/win64/quivera-render.exe dist/win64/
  cp build/win32/Quivera.aex build/win32/quivera-render.exe dist/win32/
  cp build/native/Quivera.so build/native/quivera-render dist/linux/
  # the frei0r filter, its Kdenlive and Shotcut descriptions and their install script
  cp -r build/native/frei0r/. dist/frei0r/
  # One OpenFX bundle for both systems: the native build's and the 64-bit Windows build's
  # binaries side by side under Contents/.
  cp -r build/native/ofx/*.ofx.bundle dist/ofx/
  cp -r build/win64/ofx/*.ofx.bundle/Contents/Win64 dist/ofx/*.ofx.bundle/Contents/
  if [ -f build/win32/QuiveraInstaller.exe ]; then cp build/win32/QuiveraInstaller.exe dist/; fi
  echo "== deliverables in dist/:"
  (cd dist && find . -maxdepth 4 -type f ! -path './demo/*' ! -path './ofx/*' | sort && find ofx -type f | sort)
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
  echo "== formatting"
  scripts/check-format.sh
  build_preset sanitize
  echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer, fuzz corpora included"
  ctest --test-dir build/sanitize -j "$jobs" --output-on-failure
  build_preset tsan
  echo "== band scheduler tests under ThreadSanitizer"
  ctest --test-dir build/tsan -j "$jobs" --output-on-failure -L tsan
  echo "== all test suites: native, and both Windows builds under Wine"
  ctest --test-dir build/native -j "$jobs" --output-on-failure
}

# Every fuzz target for the given time, from a copy of its committed corpus (new inputs
# stay in build/fuzz/corpus); a finding ends that target's run and is kept in
# build/fuzz/findings. Exits non-zero when anything was found.
run_fuzz() {
  build_preset fuzz
  local found=0 summary=()
  mkdir -p build/fuzz/findings
  for program in build/fuzz/*_fuzz; do
    local target
    target=$(basename "$program" _fuzz)
    local corpus=build/fuzz/corpus/$target log=build/fuzz/$target.log
    mkdir -p "$corpus"
    cp -n tests/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
    echo "== fuzzing $target for $fuzz_seconds s"
    set +e
    "$program" -max_total_time="$fuzz_seconds" -print_final_stats=1 -timeout=30 \
      -rss_limit_mb=4096 -artifact_prefix="build/fuzz/findings/$target-" "$corpus" >"$log" 2>&1
    local status=$?
    set -e
    local runs cov findings
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    findings=$(find build/fuzz/findings -name "$target-*" | wc -l)
    summary+=("$(printf '%-8s %12s executions  coverage %6s edges  findings %s' \
      "$target" "${runs:-?}" "${cov:-?}" "$findings")")
    if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
      found=1
      grep -E '^(==[0-9]+==ERROR|SUMMARY|[a-z]+_fuzz:)' "$log" | head -5 >&2 || true
    fi
  done
  echo "== fuzzing summary"
  printf '%s\n' "${summary[@]}"
  [ "$found" -eq 0 ] || { echo "findings in build/fuzz/findings: add each to the corpus and fix it" >&2; exit 1; }
}

setup
if [ "$mode" = fuzz ]; then
  run_fuzz
  exit 0
fi
if [ "$mode" = bench ]; then
  build_preset native
  echo "== renderer benchmark (build/native/render_bench)"
  build/native/render_bench
  echo "== frames in flight through the module (build/native/frames_in_flight_bench)"
  build/native/frames_in_flight_bench
  exit 0
fi
build_all
if [ "$mode" = test ]; then
  run_tests
else
  demo
fi
