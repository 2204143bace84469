#!/usr/bin/env bash
# keyframes_test.sh PROGRAM: animated parameters. The effect checks every parameter out at
# the frame's time, and the host answers with the value at that time: a frame at 0.75 s
# is the frame rendered with the value the keyframes give at 0.75 s, set as a constant.
. "$(dirname "$0")/lib.sh"
program=$1
python3 "$(dirname "$0")/make_fixture.py" picture "$scratch/in.png" 40 24

render() {  # render OUTPUT --param ...: one frame at 0.75 s
  local output=$1; shift
  run_program "$program" --input "$scratch/in.png" --output "$scratch/$output" --start 0.75 \
    --param "Clip Bounds=off" "$@" 2>/dev/null
}

# name | keyframes | the value at 0.75 s. No value at 0.75 s is the parameter's default,
# so keyframes that were ignored cannot pass.
cases=(
  "Distortion Amount|4@0,24@1.5|14"
  "Distortion Amount|5@1,25@2|5"                      # held before the first keyframe
  "Distortion Amount|5@0,25@0.5|25"                   # held after the last one
  "Wind Direction|0@0,90@1.5|45"
  "Noise Offset|0,0@0,100,-40@1.5|50,-20"             # per component
  "Noise Pattern|Fire@0,Incendiary@0.5,Smoke@1|Incendiary"  # popups step
  "Override Alpha|on@0,off@0.7|off"                   # check boxes step
  "Distortion Amount|0@-1e308,20@1e308|10"            # a span beyond the largest double
  "Wind Direction|0@-1.7e308,90@1.7e308|45"
)
k=0
for c in "${cases[@]}"; do
  IFS='|' read -r name keys value <<<"$c"
  render "keys.$k.qvraw" --param "$name=$keys"
  render "constant.$k.qvraw" --param "$name=$value"
  cmp -s "$scratch/keys.$k.qvraw" "$scratch/constant.$k.qvraw" || {
    echo "$name=$keys at 0.75 s differs from $name=$value" >&2; exit 1; }
  k=$((k + 1))
done

# Over a sequence the value moves from frame to frame ("Clip Bounds" off: the frame grows
# by 1.5 times the distortion on every side).
run_program "$program" --input "$scratch/in.png" --output "$scratch/seq.#.qvraw" --frames 3 \
  --fps 1 --param "Clip Bounds=off" --param "Distortion Amount=0@0,20@2" 2>/dev/null
sizes=$(for f in 0 1 2; do od -An -tu4 -j7 -N4 "$scratch/seq.$f.qvraw" | tr -d ' '; done | xargs)
[ "$sizes" = "40 70 100" ] || { echo "widths over the keyframes: $sizes" >&2; exit 1; }

expect_refusal() {  # expect_refusal MESSAGE PARAM
  set +e
  run_program "$program" --input "$scratch/in.png" --output "$scratch/refused.png" \
    --param "$2" >/dev/null 2>"$scratch/err"
  local got=$?
  set -e
  [ "$got" -eq 2 ] && grep -qF -- "$1" "$scratch/err" || {
    echo "exit $got for --param '$2':" >&2; cat "$scratch/err" >&2; exit 1; }
  [ ! -e "$scratch/refused.png" ]
}
expect_refusal "keyframe times must increase" "Distortion Amount=5@1,3@0.5"
expect_refusal "a keyframe's time is seconds, not 'x'" "Distortion Amount=5@x"
expect_refusal "every keyframe is VALUE@SECONDS" "Distortion Amount=5@0,7"
expect_refusal "takes a number from 0 to 100, not '200'" "Distortion Amount=5@0,200@1"
expect_refusal "takes on or off, not 'maybe'" "Override Alpha=on@0,maybe@1"
expect_refusal "takes a point x,y" "Noise Offset=1@0"
echo ok
