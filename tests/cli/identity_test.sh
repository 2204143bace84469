#!/usr/bin/env bash
# identity_test.sh NATIVE WIN64 WIN32: the same frames rendered by the native build and
# by both Windows builds (under Wine) are byte-for-byte identical, at every depth, in
# every render mode and pattern, with and without "Clip Bounds", with a mask and
# downsampled. Each build renders at the best vector level of the machine, and once more
# capped by QUIVERA_SIMD: the native build at scalar, 64-bit Windows at AVX2 and 32-bit
# Windows at SSE2.
. "$(dirname "$0")/lib.sh"
programs=("$1" "$2" "$3" "$1" "$2" "$3")
levels=("" "" "" scalar avx2 sse2)
here=$(dirname "$0")
python3 "$here/make_fixture.py" picture "$scratch/in.png" 48 32
python3 "$here/make_fixture.py" mask "$scratch/mask.png" 40 36

# QUIVERA_SIMD lowers the level of each build's module (the module's twin beside each
# program names the level it renders with as it loads), and the manual says so.
for i in 0 1 2; do
  probe=$(dirname "${programs[$i]}")/QuiveraLevelProbe.$([[ ${programs[$i]} == *.exe ]] && echo aex || echo so)
  for level in scalar sse2; do
    QUIVERA_SIMD=$level run_program "${programs[$i]}" --plugin "$probe" --about \
      >/dev/null 2>"$scratch/err"
    tr -d '\r' <"$scratch/err" | grep -qx "vector level: $level" ||
      { echo "${programs[$i]} with QUIVERA_SIMD=$level:" >&2; cat "$scratch/err" >&2; exit 1; }
  done
  run_program "${programs[$i]}" --help | grep -q "QUIVERA_SIMD=scalar|sse2|avx2|avx512 caps it"
done

cases=0
for depth in 8 16 32; do
  for render in All Displacement Heat "Noise Pattern"; do
    for pattern in Fire Smoke Incendiary; do
      cases=$((cases + 1))
      args=(--input "$scratch/in.png" --depth "$depth" --frames 2 --fps 24 --start 0.75 --quiet
            --param "Render=$render" --param "Noise Pattern=$pattern"
            --param "Distortion Amount=6" --param "Noise Scale=9" --param "Heat Amount=8"
            --param "Wind Direction=$((cases * 37))" --param "Noise Offset=3.5,-2.25")
      # Every other case lets the output grow; the others keep the layer's bounds.
      if [ $((cases % 2)) -eq 0 ]; then args+=(--param "Clip Bounds=off"); fi
      case $pattern in
        Smoke) args+=(--mask "$scratch/mask.png" --param "Mask Mode=$(( (cases % 4) + 1 ))") ;;
        Incendiary) args+=(--downsample "1/$(( 2 << (cases % 3) ))" --param "Override Alpha=off") ;;
      esac
      for i in "${!programs[@]}"; do
        QUIVERA_SIMD=${levels[$i]} run_program "${programs[$i]}" "${args[@]}" \
          --output "$scratch/c$cases.b$i.#.qvraw" 2>/dev/null
      done
      for frame in 18 19; do
        for i in "${!programs[@]}"; do
          if ! cmp -s "$scratch/c$cases.b0.$frame.qvraw" "$scratch/c$cases.b$i.$frame.qvraw"; then
            echo "case $cases frame $frame differs between ${programs[0]} and ${programs[$i]}" \
                 "(QUIVERA_SIMD=${levels[$i]:-unset}): ${args[*]}" >&2
            exit 1
          fi
        done
      done
    done
  done
done
echo "ok: $cases cases, 2 frames each, identical on 3 builds at their best and a capped level"
