#!/usr/bin/env bash
# ffmpeg_test.sh QUIVERA-RENDER FREI0R-DIR: ffmpeg's frei0r filter loads our frei0r build
# and renders, frame for frame, byte for byte what quivera-render renders through the
# plug-in module from the same input frames, parameters and times.
. "$(dirname "$0")/../cli/lib.sh"
program=$1
export FREI0R_PATH=$2
require ffmpeg
ff() { ffmpeg -hide_banner -nostdin -loglevel error "$@"; }

# Twelve frames of ffmpeg's test picture at 24 fps, with an alpha ramp so that a mix-up
# of frei0r's RGBA and the host's ARGB cannot pass unnoticed.
ff -f lavfi -i testsrc2=size=320x240:rate=24 -frames:v 12 \
  -vf "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255-X/2'" -start_number 0 \
  "$scratch/in.%04d.png"

# quivera-render frame by frame: input frame k at time TIMES[k] seconds.
render_at() {  # render_at PREFIX TIME...
  local prefix=$1; shift
  local k=0
  for t in "$@"; do
    run_program "$program" --input "$scratch/in.$(printf %04d $k).png" \
      --output "$scratch/$prefix.$k.qvraw" --start "$t" --quiet 2>/dev/null
    echo "$scratch/$prefix.$k.qvraw"
    k=$((k + 1))
  done
}

# ffmpeg hands frei0r filters the time in milliseconds (measured: ffmpeg 5.1 gives
# 41.67 for the second frame at 24 fps), where frei0r asks for seconds. The README's
# recipe divides the timestamps by 1000 around the filter, so the effect sees seconds.
seconds_chain() {
  echo "settb=intb/1000,setpts=PTS/1000,frei0r=filter_name=quivera$1,setpts=PTS*1000"
}

# 1. Every parameter away from its default, set by the documented mapping; frame times
# in seconds through the recipe.
#   frei0r value -> quivera-render value
params_f0r=(
  0.5          # Noise Pattern: Smoke
  0.25         # Distortion Amount: 25
  0.125        # Heat Amount: 12.5
  0.75         # Heat Bias: 0.75
  0.0625       # Noise Scale: 1 + 0.0625 * 999 = 63.4375
  0.5          # Noise Speed: 2.5
  0.375        # Heat Softness: 7.5
  0.25/0.5     # Noise Offset: 0.25 * 320, 0.5 * 240
  0.5          # Noise Complexity: 5.5
  0.25         # Noise Gamma: 1.25
  0.75         # Noise Aspect Ratio: 0.5
  0.50390625   # Wind Speed: -200 + 0.50390625 * 400 = 1.5625
  0.125        # Wind Direction: 45 degrees
  1            # Mask Mode: Luminance Inverted
  n            # Override Alpha: off
  y            # Clip Bounds: on
  0            # Render: All
)
params_qr=(
  --param "Noise Pattern=Smoke" --param "Distortion Amount=25" --param "Heat Amount=12.5"
  --param "Heat Bias=0.75" --param "Noise Scale=63.4375" --param "Noise Speed=2.5"
  --param "Heat Softness=7.5" --param "Noise Offset=80,120" --param "Noise Complexity=5.5"
  --param "Noise Gamma=1.25" --param "Noise Aspect Ratio=0.5" --param "Wind Speed=1.5625"
  --param "Wind Direction=45" --param "Mask Mode=Luminance Inverted"
  --param "Override Alpha=off" --param "Clip Bounds=on" --param "Render=All"
)
filter_params=$(IFS='|'; echo "${params_f0r[*]}")
ff -framerate 24 -start_number 0 -i "$scratch/in.%04d.png" \
  -vf "$(seconds_chain ":filter_params=$filter_params")" -f rawvideo -pix_fmt rgba "$scratch/set.rgba"
run_program "$program" --input "$scratch/in.####.png" --output "$scratch/set.####.qvraw" --fps 24 \
  --quiet "${params_qr[@]}" 2>/dev/null
compare "$scratch/set.rgba" 12 "$scratch"/set.00{00..11}.qvraw

# 2. The defaults, with the frame time as ffmpeg gives it: taken as the effect's seconds,
# it is a thousand times the frame's time.
ff -framerate 24 -start_number 0 -i "$scratch/in.%04d.png" -frames:v 3 \
  -vf frei0r=filter_name=quivera -f rawvideo -pix_fmt rgba "$scratch/default.rgba"
mapfile -t outputs < <(render_at default 0 41.666666666666664 83.33333333333333)
compare "$scratch/default.rgba" 3 "${outputs[@]}"
echo ok
