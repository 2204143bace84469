#!/usr/bin/env bash
# kernel_symbols_test.sh NM OBJECT...: the AVX2 and AVX-512 kernel objects define no code
# but their own. A function of a shared header instantiated in such a file is compiled for
# its target, and the linker may keep that copy for every caller: on a processor without
# AVX it would fault. Each kernel file's symbols live in its pass's level namespace
# (noise_avx2::, heat_avx512::, ...) or have internal linkage.
set -euo pipefail
nm=$1; shift
bad=0
for object in "$@"; do
  # Global and weak code symbols (T, W), demangled.
  if shared=$("$nm" -C --defined-only "$object" | awk '$2 == "T" || $2 == "W"' |
              grep -vE ' (noise|heat|displacement)_(sse2|avx2|avx512)::'); then
    echo "$object defines code outside its level namespace:" >&2
    echo "$shared" >&2
    bad=1
  fi
done
[ "$bad" -eq 0 ]
echo "ok: $# kernel objects"
