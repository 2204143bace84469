#!/usr/bin/env bash
# identity_test.sh NATIVE WIN64 WIN32: the same frames rendered by the native build and
# by both Windows builds (under Wine) are byte-for-byte identical, at every depth, in
# every render mode and pattern, with and without "Clip Bounds", with a mask and
# downsampled.
. "$(dirname "$0")/lib.sh"
programs=("$@")
here=$(dirname "$0")
python3 "$here/make_fixture.py" picture "$scratch/in.png" 48 32
python3 "$here/make_fixture.py" mask "$scratch/mask.png" 40 36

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
        run_program "${programs[$i]}" "${args[@]}" --output "$scratch/c$cases.b$i.#.qvraw" 2>/dev/null
      done
      for frame in 18 19; do
        for i in 1 2; do
          if ! cmp -s "$scratch/c$cases.b0.$frame.qvraw" "$scratch/c$cases.b$i.$frame.qvraw"; then
            echo "case $cases frame $frame differs between ${programs[0]} and ${programs[$i]}: ${args[*]}" >&2
            exit 1
          fi
        done
      done
    done
  done
done
echo "ok: $cases cases, 2 frames each, identical on ${#programs[@]} builds"
