#!/usr/bin/env bash
# kernel_symbols_test.sh TRIPLE-PREFIX LEVELS OBJECT...: the wide-level kernel objects
# (AVX2, AVX-512) make no AVX copy of shared code. A function of a shared header (a
# template, say) compiled inside such an object may come out in AVX instructions, and the
# linker may keep that copy for every caller: on a processor without AVX it would fault.
# So every function an object exports outside a level's own namespaces (noise_avx2::,
# heat_blur_avx512::, ...) must be free of VEX and EVEX instructions. TRIPLE-PREFIX is ""
# natively, or e.g. "x86_64-w64-mingw32-" for the Windows objects; LEVELS is the wide
# levels' names as one alternation, e.g. "avx2|avx512".
set -euo pipefail
prefix=$1; shift
levels=$1; shift
[ "$#" -gt 0 ] || { echo "no kernel objects given" >&2; exit 1; }
bad=0
for object in "$@"; do
  [ -f "$object" ] || { echo "$object: missing" >&2; exit 1; }
  while read -r symbol; do
    if "${prefix}objdump" -d --no-show-raw-insn --disassemble="$symbol" "$object" |
       grep -qE '%[yz]mm|^\s+[0-9a-f]+:\s+v[a-z0-9]+\s'; then
      echo "$object: $(echo "$symbol" | "${prefix}c++filt") is compiled for AVX" >&2
      bad=1
    fi
  done < <("${prefix}nm" --defined-only "$object" | awk '$2 == "T" || $2 == "W" { print $3 }' |
           while read -r s; do
             if ! echo "$s" | "${prefix}c++filt" | grep -qE "[a-z0-9_]+_(${levels})::"; then
               echo "$s"
             fi
           done)
done
[ "$bad" -eq 0 ]
echo "ok: $# kernel objects"
