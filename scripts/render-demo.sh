#!/usr/bin/env bash
# The main job: a two-second heat-haze clip of the demo scene at 24 frames per second,
# rendered through the real plug-in module into dist/demo/ as numbered PNG frames, and an
# animated preview that a browser shows.
set -euo pipefail
cd "$(dirname "$0")/.."
out=dist/demo
render=dist/linux/quivera-render
mkdir -p "$out"
rm -f "$out"/frame.*.png "$out"/preview.gif

python3 scripts/make_sample_image.py "$out/scene.png" 960 540 --mask "$out/haze-mask.png"
"$render" --input "$out/scene.png" --output "$out/frame.####.png" --frames 48 --fps 24 \
  --mask "$out/haze-mask.png" --param "Mask Mode=Luminance" \
  --param "Distortion Amount=9" --param "Heat Amount=14" --param "Heat Bias=0.35" \
  --param "Noise Scale=70" --param "Noise Speed=1.6" --param "Noise Complexity=4" \
  --param "Noise Aspect Ratio=0.6" --param "Wind Speed=0.6" 2>/dev/null

# Half size, 24 fps (4.17 hundredths of a second per frame), looping.
convert -delay 25x600 -loop 0 "$out"/frame.*.png -resize 480x270 -layers Optimize "$out/preview.gif"

echo "demo: $(ls "$out"/frame.*.png | wc -l) frames in $out/frame.0000.png ... frame.0047.png"
echo "demo: animated preview in $out/preview.gif"
