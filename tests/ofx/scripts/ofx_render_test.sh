#!/usr/bin/env bash
# ofx_render_test.sh QUIVERA_RENDER OFX_RENDER BUNDLE: frames rendered through the OpenFX
# bundle by our OpenFX host (quivera-ofx-render) are byte for byte the frames
# quivera-render renders through the plug-in module, as the compositing host's worlds
# (.qvraw: size, origin and pixels): 8-bit, 16-bit and float, grown, downsampled, late
# in a clip, at 24 and 30000/1001 fps, with a mask. Programs ending in .exe run under Wine.
. "$(dirname "$0")/../../cli/lib.sh"
render=$1 ofx=$2 bundle=$3
here=$(dirname "$0")
python3 "$here/../../../scripts/make_sample_image.py" "$scratch/scene8.png" 48 32 --mask "$scratch/mask8.png"
python3 "$here/../../cli/make_fixture.py" picture "$scratch/in16.png" 44 30
python3 "$here/../../cli/make_fixture.py" mask "$scratch/mask16.png" 40 36

# name | input | mask | depth | frame | fps (quivera-render) | fps (OpenFX) | downsample | params...
cases=(
  "defaults|scene8.png||8|3|24|24|1"
  "grown_smoke_half|scene8.png||8|7|24|24|2|Clip Bounds=off|Distortion Amount=12|Noise Pattern=Smoke|Noise Offset=10.5,-4"
  "wind_ntsc_16|in16.png||16|12|30000/1001|29.970029970029970|1|Wind Direction=200|Wind Speed=40|Noise Scale=15"
  "mask_heat_float|in16.png|mask16.png|32|5|24|24|1|Render=Heat|Mask Mode=Luminance Inverted|Heat Amount=70"
  "noise_grown_quarter_16|in16.png|mask8.png|16|0|25|25|4|Render=Noise Pattern|Clip Bounds=off|Distortion Amount=30"
)
# The last case's mask is 8-bit where the frame is 16-bit: make it 16-bit first.
run_program "$render" --input "$scratch/mask8.png" --output "$scratch/mask8as16.png" --depth 16 \
  --param "Distortion Amount=0" --param "Heat Amount=0" --param "Override Alpha=off" --quiet
cases[4]=${cases[4]/mask8.png/mask8as16.png}

for entry in "${cases[@]}"; do
  IFS='|' read -r -a f <<<"$entry"
  name=${f[0]} input=$scratch/${f[1]} mask=${f[2]} depth=${f[3]} frame=${f[4]}
  render_args=(--input "$input" --depth "$depth" --first-frame "$frame" --fps "${f[5]}" --quiet)
  ofx_args=(--bundle "$bundle" --input "$input" --depth "$depth" --frame "$frame" --fps "${f[6]}")
  if [ "${f[7]}" != 1 ]; then
    render_args+=(--downsample "1/${f[7]}")
    ofx_args+=(--downsample "${f[7]}")
  fi
  if [ -n "$mask" ]; then
    render_args+=(--mask "$scratch/$mask")
    ofx_args+=(--mask "$scratch/$mask")
  fi
  for p in "${f[@]:8}"; do
    render_args+=(--param "$p")
    ofx_args+=(--param "$p")
  done
  run_program "$render" "${render_args[@]}" --output "$scratch/$name.module.qvraw"
  run_program "$ofx" "${ofx_args[@]}" --output "$scratch/$name.ofx.qvraw"
  cmp "$scratch/$name.module.qvraw" "$scratch/$name.ofx.qvraw" ||
    { echo "$name: the OpenFX frame differs from quivera-render's" >&2; exit 1; }
  echo "$name: identical ($(stat -c %s "$scratch/$name.ofx.qvraw") bytes)"
done
