#!/usr/bin/env bash
# melt_test.sh QUIVERA-RENDER FREI0R-DIR: MLT, the engine of Kdenlive and Shotcut, finds
# our frei0r build as the filter frei0r.quivera, shows the effect's parameters under
# their names with their defaults, and renders haze where the picture has detail to move
# and nowhere else.
. "$(dirname "$0")/../cli/lib.sh"
program=$1
export FREI0R_PATH=$2
require melt
require ffmpeg
ff() { ffmpeg -hide_banner -nostdin -loglevel error "$@"; }
run_melt() { melt -silent "$@" 2>"$scratch/melt.err" || { cat "$scratch/melt.err" >&2; exit 1; }; }

# 1. The parameters as MLT reads them through f0r_get_param_info and f0r_get_param_value
# of a fresh instance: every value parameter the module declares (quivera-render
# --list-params), in its order, with the documented frei0r type and default.
run_program "$program" --list-params >"$scratch/params.txt" 2>/dev/null
melt -query filter=frei0r.quivera >"$scratch/query.yml" 2>/dev/null
python3 - "$scratch/params.txt" "$scratch/query.yml" <<'EOF'
import re, sys
declared = []
for line in open(sys.argv[1]):
    fields = dict(re.findall(r'(\w+)=("[^"]*"|\S+)', line))
    kind = fields.get("kind")
    if kind in (None, "layer", "group-start", "group-end"):
        continue
    name, default = fields["name"].strip('"'), fields.get("default")
    if kind == "float-slider":
        low, high = map(float, fields["valid"].split(".."))
        if name in ("Noise Scale", "Noise Complexity"):
            # counts sit inside their whole number, so six printed digits keep them
            declared.append((name, "float", float(default) / high))
        else:
            declared.append((name, "float", (float(default) - low) / (high - low)))
    elif kind == "popup":
        count = int(fields["valid"].split("..")[1])
        declared.append((name, "float", (int(default) - 1) / (count - 1)))
    elif kind == "checkbox":
        declared.append((name, "boolean", 1.0 if default == "on" else 0.0))
    elif kind == "angle":
        declared.append((name, "float", float(default) / 360))
    elif kind == "point":  # MLT 7 reads no frei0r positions: no type, no default
        declared.append((name, None, None))
    else:
        sys.exit(f"unexpected kind {kind}")

shown, current = [], None
for line in open(sys.argv[2]):
    m = re.match(r"\s+- identifier: (\d+)", line)
    if m:
        current = {"type": None, "default": None}
        shown.append(current)
    elif current is not None:
        m = re.match(r"\s+(title|type|default): (.*)", line)
        if m:
            current[m.group(1)] = m.group(2).strip('"')
if not shown:
    sys.exit("melt does not know frei0r.quivera")
if [s["title"] for s in shown] != [d[0] for d in declared]:
    sys.exit(f"names: {[s['title'] for s in shown]} against {[d[0] for d in declared]}")
for s, (name, kind, default) in zip(shown, declared):
    if s["type"] != kind:
        sys.exit(f"{name}: type {s['type']}, expected {kind}")
    if default is not None and abs(float(s["default"]) - default) > 1e-5:
        sys.exit(f"{name}: default {s['default']}, expected {default}")
print(f"{len(shown)} parameters as declared")
EOF

# A picture with detail on its left half and one flat colour on its right half, and an
# MLT profile of its size at 24 fps, so that MLT neither scales nor converts.
ff -f lavfi -i color=s=320x240 -frames:v 1 -vf "format=rgba,geq=\
r='if(lt(X,160),255*mod(floor(X/8)+floor(Y/8),2),51)':g='if(lt(X,160),X,102)':\
b='if(lt(X,160),Y,204)':a=255" "$scratch/picture.png"
ff -i "$scratch/picture.png" -f rawvideo -pix_fmt rgba "$scratch/picture.rgba"
cat >"$scratch/profile" <<'EOF'
description=320x240 at 24 fps, square pixels
frame_rate_num=24
frame_rate_den=1
width=320
height=240
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=4
display_aspect_den=3
colorspace=709
EOF
clip() {  # clip OUTPUT FILTER-PROPERTY...: six frames of the picture through the filter
  local output=$1; shift
  run_melt -profile "$scratch/profile" "pixbuf:$scratch/picture.png" in=0 out=5 \
    -filter frei0r.quivera "$@" \
    -consumer "avformat:$output" f=rawvideo pix_fmt=rgba real_time=0
}

# 2. Haze of up to 30 pixels, blurred by up to 50: the detail moves, and the flat half
# stays exactly as it was beyond the reach of both from the edge between the halves.
clip "$scratch/haze.rgba" "Distortion Amount=0.3"
python3 - "$scratch/haze.rgba" "$scratch/picture.rgba" <<'EOF'
import sys
clip, picture = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
width, height, size = 320, 240, len(picture)
if len(clip) != 6 * size:
    sys.exit(f"{len(clip)} bytes: not six frames")
reach = 30 + 50
for k in range(6):
    frame = clip[k * size:(k + 1) * size]
    moved = flat_changed = detail = 0
    for y in range(height):
        for x in range(width):
            at = (y * width + x) * 4
            changed = frame[at:at + 4] != picture[at:at + 4]
            if x < 160 - reach:
                detail += 1
                moved += changed
            elif x >= 160 + reach:
                flat_changed += changed
    if flat_changed:
        sys.exit(f"frame {k}: {flat_changed} pixels of the flat half changed")
    if moved < detail // 2:
        sys.exit(f"frame {k}: only {moved} of {detail} pixels with detail changed")
print("haze where the picture has detail, none on the flat half")
EOF

# 3. The same clip is what quivera-render renders through the plug-in module at the
# frames' times (MLT gives frei0r seconds).
run_program "$program" --input "$scratch/picture.png" --output "$scratch/q.#.qvraw" --frames 6 \
  --fps 24 --param "Distortion Amount=30" --quiet 2>/dev/null
compare "$scratch/haze.rgba" 6 "$scratch"/q.{0..5}.qvraw

# 4. Without distortion and heat, every frame is the picture, byte for byte.
clip "$scratch/still.rgba" "Distortion Amount=0" "Heat Amount=0"
for k in 0 1 2 3 4 5; do
  cmp -s <(tail -c +$((k * 307200 + 1)) "$scratch/still.rgba" | head -c 307200) \
    "$scratch/picture.rgba" || { echo "frame $k without haze differs from the picture" >&2; exit 1; }
done
echo ok
