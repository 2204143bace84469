#!/usr/bin/env bash
# ofx_bundle_test.sh BUNDLE ARCH NAME IDENTIFIER VERSION: the bundle is laid out as OpenFX
# hosts look for it (Contents/Info.plist, Contents/ARCH/NAME.ofx), its Info.plist names the
# binary, the identifier and the version, and the binary exports the two OpenFX entry
# points and nothing else, importing only what every machine has: Windows system DLLs
# (the runtime is linked in), or on Linux the C library itself.
set -euo pipefail
bundle=$1 arch=$2 name=$3 identifier=$4 version=$5
here=$(dirname "$0")
binary=$bundle/Contents/$arch/$name.ofx
plist=$bundle/Contents/Info.plist
[ -f "$binary" ] || { echo "no $binary" >&2; exit 1; }
[ "$(basename "$bundle")" = "$name.ofx.bundle" ] || { echo "$bundle is not $name.ofx.bundle" >&2; exit 1; }
for pair in "CFBundleExecutable:$name.ofx" "CFBundleIdentifier:$identifier" \
            "CFBundleVersion:$version" "CFBundlePackageType:BNDL"; do
  key=${pair%%:*} value=${pair#*:}
  python3 - "$plist" "$key" "$value" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    plist = plistlib.load(f)
if plist.get(sys.argv[2]) != sys.argv[3]:
    sys.exit(f"{sys.argv[1]}: {sys.argv[2]} is {plist.get(sys.argv[2])!r}, not {sys.argv[3]!r}")
PY
done

entry_points="OfxGetNumberOfPlugins OfxGetPlugin"
if [ "$arch" = Win64 ]; then
  "$here/../../pe/check_pe.sh" x86_64-w64-mingw32-objdump "$binary" pei-x86-64 $entry_points
  exports=$(x86_64-w64-mingw32-objdump -p "$binary" |
            sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -v 'Name Pointer' | grep -oE '\] [A-Za-z_]+$' | cut -c3- | sort | tr '\n' ' ')
else
  exports=$(nm -D --defined-only "$binary" | awk '{print $3}' | sort | tr '\n' ' ')
  needed=$(objdump -p "$binary" | awk '/NEEDED/ {print $2}' | sort | tr '\n' ' ')
  for lib in $needed; do
    case "$lib" in
      libc.so.*|libm.so.*|ld-linux-x86-64.so.*|libpthread.so.*|libdl.so.*) ;;
      *) echo "$binary needs $lib: hosts bring their own C++ runtime, the bundle must not" >&2; exit 1 ;;
    esac
  done
  echo "ok: $name.ofx needs $needed"
fi
[ "$exports" = "OfxGetNumberOfPlugins OfxGetPlugin " ] ||
  { echo "$binary exports: $exports" >&2; exit 1; }
echo "ok: $bundle ($arch) exports $exports"
