#!/usr/bin/env bash
# editors_test.sh QUIVERA-RENDER FREI0R-DIR: the Kdenlive and Shotcut descriptions beside
# quivera.so are well formed, name the parameters melt knows by their numbers with their
# types and defaults, never set MLT's "threads", and projects saved the way Kdenlive and
# Shotcut save them (a keyframed "Distortion Amount") render with melt as the keyframes
# say: no haze at the start, the quivera-render frame of the last keyframe at the end.
. "$(dirname "$0")/../cli/lib.sh"
program=$1
dir=$2
export FREI0R_PATH=$dir
require melt
require ffmpeg
require xmllint
qmllint=/usr/lib/qt5/bin/qmllint
[ -x "$qmllint" ] || { echo "$qmllint is missing (./build.sh installs it)" >&2; exit 1; }
kdenlive=$dir/kdenlive/frei0r_quivera.xml
meta=$dir/shotcut/quivera/meta.qml
ui=$dir/shotcut/quivera/ui.qml
ff() { ffmpeg -hide_banner -nostdin -loglevel error "$@"; }
run_melt() { melt -silent "$@" 2>"$scratch/melt.err" || { cat "$scratch/melt.err" >&2; exit 1; }; }

# 1. Well formed: the XML as an XML parser reads it, the QML as Qt's own QML parser does.
xmllint --noout "$kdenlive"
"$qmllint" "$meta" "$ui"
if grep -n "threads" "$kdenlive" "$meta" "$ui" | grep -v "^[^:]*:[0-9]*: *//"; then
  echo "a description sets MLT's threads property" >&2; exit 1
fi

# 2. Against what melt reads from the module: every parameter is shown under its number
# with its own name and a control of its type, or named in a comment saying why not;
# Shotcut shows the same ones; defaults lie in the controls' ranges.
melt -query filter=frei0r.quivera >"$scratch/query.yml" 2>/dev/null
python3 - "$scratch/query.yml" "$kdenlive" "$meta" "$ui" >"$scratch/defaults.txt" <<'EOF'
import re, sys
import xml.etree.ElementTree as ET
query, kdenlive, meta, ui = sys.argv[1:]

params, current = {}, None
for line in open(query):
    m = re.match(r"\s+- identifier: (\d+)", line)
    if m:
        current = params.setdefault(m.group(1), {})
    elif current is not None:
        m = re.match(r"\s+(title|type|default): (.*)", line)
        if m:
            current[m.group(1)] = m.group(2).strip('"')
if len(params) != 17:
    sys.exit(f"melt knows {len(params)} parameters of frei0r.quivera, not 17")

text = open(kdenlive).read()
root = ET.fromstring(text)
if root.tag != "effect" or root.get("tag") != "frei0r.quivera" or root.get("id") != "frei0r.quivera":
    sys.exit("the Kdenlive description is not an effect with tag and id frei0r.quivera")
hidden = dict(re.findall(r"<!-- (\d+) (.+?): not shown, ", text))
shown = {}
for p in root.findall("parameter"):
    number, kind = p.get("name"), p.get("type")
    if number not in params:
        sys.exit(f"Kdenlive parameter {number} is no parameter of the module")
    title = re.sub(r" [+-] [0-9.]+$", "", p.findtext("name"))
    if title != params[number]["title"]:
        sys.exit(f"Kdenlive parameter {number} is {title!r}; melt says {params[number]['title']!r}")
    want = {"animated": "float", "list": "float", "bool": "boolean"}.get(kind)
    if want != params[number].get("type"):
        sys.exit(f"{title}: a Kdenlive {kind} for a {params[number].get('type')} parameter")
    default = float(p.get("default"))
    if not 0 <= default <= 1:
        sys.exit(f"{title}: default {default} outside frei0r's 0..1")
    if kind == "animated":
        low, high, factor = float(p.get("min")), float(p.get("max")), float(p.get("factor"))
        if not low - 1e-9 <= default * factor <= high + 1e-9:
            sys.exit(f"{title}: default shows as {default * factor}, outside {low}..{high}")
    if kind == "list":
        values = [float(v) for v in p.get("paramlist").split(";")]
        if default not in values or len(values) != len(p.findtext("paramlistdisplay").split(",")):
            sys.exit(f"{title}: list values and names do not match")
    shown[number] = p.get("default")
for number, name in hidden.items():
    if params.get(number, {}).get("title") != name:
        sys.exit(f"the comment on parameter {number} names {name!r}")
if sorted(set(shown) | set(hidden), key=int) != sorted(params, key=int) or set(shown) & set(hidden):
    sys.exit(f"Kdenlive shows {sorted(shown)} and explains {sorted(hidden)}: not each parameter once")

qml = open(ui).read()
shotcut = dict(re.findall(r"filter\.set\('(\d+)', ([0-9.]+)\);", qml.split("function setDefaults()")[1].split("}")[0]))
if set(shotcut) != set(shown):
    sys.exit(f"Shotcut sets {sorted(shotcut)}, Kdenlive shows {sorted(shown)}")
keyframed = re.findall(r"property: '(\d+)'", open(meta).read())
animated = [p.get("name") for p in root.findall("parameter") if p.get("type") == "animated"]
if keyframed != animated:
    sys.exit(f"Shotcut animates {keyframed}, Kdenlive {animated}")
if "mlt_service: 'frei0r.quivera'" not in open(meta).read():
    sys.exit("meta.qml does not name frei0r.quivera")
# The defaults, as melt properties, for the renders below.
print(" ".join(f"{n}={v}" for n, v in sorted(shown.items(), key=lambda i: int(i[0]))))
print(" ".join(f"{n}={v}" for n, v in sorted(shotcut.items(), key=lambda i: int(i[0]))))
EOF

# A picture with detail everywhere, and an MLT profile of its size at 24 fps.
ff -f lavfi -i color=s=320x240 -frames:v 1 -vf "format=rgba,geq=\
r='255*mod(floor(X/8)+floor(Y/8),2)':g='X':b='Y':a=255" "$scratch/picture.png"
ff -i "$scratch/picture.png" -f rawvideo -pix_fmt rgba "$scratch/picture.rgba"
profile='<profile description="320x240 24 fps" width="320" height="240" progressive="1"
 sample_aspect_num="1" sample_aspect_den="1" display_aspect_num="4" display_aspect_den="3"
 frame_rate_num="24" frame_rate_den="1" colorspace="709"/>'
printf '%s\n' "$profile" | sed -e 's/<profile //' -e 's/"//g' -e 's/\/>$//' | tr ' ' '\n' |
  grep = >"$scratch/profile"
frame_size=$((320 * 240 * 4))
frame() { dd if="$1" bs="$frame_size" skip="$2" count=1 status=none; }  # frame CLIP N

# 3. The editors' defaults render what the module's own defaults render.
{ read -r kdenlive_defaults; read -r shotcut_defaults; } <"$scratch/defaults.txt"
for editor in module kdenlive shotcut; do
  case $editor in
    module) set -- ;;
    kdenlive) read -ra defaults <<<"$kdenlive_defaults"; set -- "${defaults[@]}" ;;
    shotcut) read -ra defaults <<<"$shotcut_defaults"; set -- "${defaults[@]}" ;;
  esac
  run_melt -profile "$scratch/profile" "pixbuf:$scratch/picture.png" in=0 out=2 \
    -filter frei0r.quivera "$@" -consumer "avformat:$scratch/$editor.rgba" f=rawvideo \
    pix_fmt=rgba real_time=0
done
cmp -s "$scratch/module.rgba" "$scratch/kdenlive.rgba" ||
  { echo "Kdenlive's defaults render differently from the module's" >&2; exit 1; }
cmp -s "$scratch/module.rgba" "$scratch/shotcut.rgba" ||
  { echo "Shotcut's defaults render differently from the module's" >&2; exit 1; }

# 4. Projects as the editors save them: Kdenlive puts the filter on the clip's playlist
# entry and keyframes every animated parameter at once; Shotcut puts it on the clip's
# chain. "Distortion Amount" goes from 0 to 50 pixels at 1.917 s (frame 46); the heat
# blur is off so that frame 0 is the picture itself.
cat >"$scratch/kdenlive.mlt" <<EOF
<?xml version='1.0' encoding='utf-8'?>
<mlt LC_NUMERIC="C" producer="main_bin" version="7.12.0">
 $profile
 <producer id="producer0" in="00:00:00.000" out="00:00:01.958">
  <property name="length">48</property>
  <property name="resource">$scratch/picture.png</property>
  <property name="mlt_service">pixbuf</property>
  <property name="kdenlive:id">2</property>
 </producer>
 <playlist id="playlist0">
  <entry producer="producer0" in="00:00:00.000" out="00:00:01.958">
   <property name="kdenlive:id">2</property>
   <filter id="filter0">
    <property name="version">1</property>
    <property name="mlt_service">frei0r.quivera</property>
    <property name="kdenlive_id">frei0r.quivera</property>
    <property name="0">0</property>
    <property name="1">00:00:00.000=0;00:00:01.917=0.5</property>
    <property name="2">00:00:00.000=0;00:00:01.917=0</property>
    <property name="4">00:00:00.000=0.1;00:00:01.917=0.1</property>
    <property name="8">00:00:00.000=0.3;00:00:01.917=0.3</property>
    <property name="11">00:00:00.000=0.5025;00:00:01.917=0.5025</property>
    <property name="14">1</property>
    <property name="16">0</property>
   </filter>
  </entry>
 </playlist>
 <tractor id="tractor0" in="00:00:00.000" out="00:00:01.958">
  <track producer="playlist0"/>
 </tractor>
</mlt>
EOF
cat >"$scratch/shotcut.mlt" <<EOF
<?xml version="1.0" standalone="no"?>
<mlt LC_NUMERIC="C" version="7.12.0" title="Shotcut version 22.12.22">
  $profile
  <chain id="chain0" out="00:00:01.958">
    <property name="length">48</property>
    <property name="resource">$scratch/picture.png</property>
    <property name="mlt_service">pixbuf</property>
    <filter id="filter0" out="00:00:01.958">
      <property name="version">1</property>
      <property name="mlt_service">frei0r.quivera</property>
      <property name="shotcut:filter">quivera</property>
      <property name="0">0</property>
      <property name="1">00:00:00.000=0;00:00:01.917=0.5</property>
      <property name="2">0</property>
      <property name="4">0.1</property>
      <property name="8">0.3</property>
      <property name="11">0.5025</property>
      <property name="14">1</property>
      <property name="16">0</property>
    </filter>
  </chain>
</mlt>
EOF
run_program "$program" --input "$scratch/picture.png" --output "$scratch/end.#.qvraw" \
  --first-frame 46 --frames 2 --fps 24 --param "Distortion Amount=50" --param "Heat Amount=0" \
  --quiet 2>/dev/null
for editor in kdenlive shotcut; do
  run_melt "$scratch/$editor.mlt" -consumer "avformat:$scratch/$editor-clip.rgba" f=rawvideo \
    pix_fmt=rgba real_time=0
  clip=$scratch/$editor-clip.rgba
  [ "$(stat -c %s "$clip")" -eq $((48 * frame_size)) ] ||
    { echo "$editor project: $(stat -c %s "$clip") bytes, not 48 frames" >&2; exit 1; }
  cmp -s <(frame "$clip" 0) "$scratch/picture.rgba" ||
    { echo "$editor project: frame 0 is not the picture" >&2; exit 1; }
  cmp -s <(frame "$clip" 23) "$scratch/picture.rgba" &&
    { echo "$editor project: no haze half way" >&2; exit 1; }
  frame "$clip" 46 >"$scratch/$editor-end.rgba"
  frame "$clip" 47 >>"$scratch/$editor-end.rgba"
  echo -n "$editor project, frames 46 and 47 against quivera-render: "
  compare "$scratch/$editor-end.rgba" 2 "$scratch"/end.{46,47}.qvraw
done
echo ok
