#!/usr/bin/env bash
# kernel_symbols_test.sh TRIPLE-PREFIX OBJECT...: the AVX2 and AVX-512 kernel objects make
# no AVX copy of shared code. A function of a shared header (a template, say) compiled
# inside such a file may come out in AVX instructions, and the linker may keep that copy
# for every caller: on a processor without AVX it would fault. So every function an
# object exports outside its level namespace (noise_avx2::, heat_avx512::, ...) must be
# free of VEX and EVEX instructions. TRIPLE-PREFIX is "" natively, or e.g.
# "x86_64-w64-mingw32-" for the Windows objects.
set -euo pipefail
prefix=$1; shift
bad=0
for object in "$@"; do
  while read -r symbol; do
    if "${prefix}objdump" -d --no-show-raw-insn --disassemble="$symbol" "$object" |
       grep -qE '%[yz]mm|^\s+[0-9a-f]+:\s+v[a-z0-9]+\s'; then
      echo "$object: $(echo "$symbol" | "${prefix}c++filt") is compiled for AVX" >&2
      bad=1
    fi
  done < <("${prefix}nm" --defined-only "$object" | awk '$2 == "T" || $2 == "W" { print $3 }' |
           while read -r s; do
             case "$(echo "$s" | "${prefix}c++filt")" in
               *noise_sse2::*|*noise_avx2::*|*noise_avx512::*|*heat_sse2::*|*heat_avx2::*|\
               *heat_avx512::*|*displacement_sse2::*|*displacement_avx2::*|*displacement_avx512::*) ;;
               *) echo "$s" ;;
             esac
           done)
done
[ "$bad" -eq 0 ]
echo "ok: $# kernel objects"
