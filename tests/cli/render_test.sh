#!/usr/bin/env bash
# render_test.sh PROGRAM: rendering files end to end and every way it can fail: clear
# messages, the documented exit codes, and never a partial or stray output file.
. "$(dirname "$0")/lib.sh"
program=$1
python3 "$(dirname "$0")/make_fixture.py" picture "$scratch/in.png" 40 24

qvraw_size() {  # width and height from a .qvraw header
  od -An -tu4 -j7 -N8 "$1" | tr -s ' ' | sed 's/^ //'
}

# A frame, grown by 15 pixels on each side with "Clip Bounds" off.
run_program "$program" --input "$scratch/in.png" --output "$scratch/grown.qvraw" \
  --param "Clip Bounds=off" 2>/dev/null
[ "$(qvraw_size "$scratch/grown.qvraw")" = "70 54" ] || { echo "grown size: $(qvraw_size "$scratch/grown.qvraw")" >&2; exit 1; }
run_program "$program" --input "$scratch/in.png" --output "$scratch/same.png" --depth 16 2>/dev/null
[ -s "$scratch/same.png" ]

# A sequence names its frames from the pattern.
run_program "$program" --input "$scratch/in.png" --output "$scratch/seq.##.qvraw" --frames 3 \
  --fps 12 --start 1 2>/dev/null
for f in 12 13 14; do [ -s "$scratch/seq.$f.qvraw" ] || { echo "missing frame $f" >&2; ls "$scratch" >&2; exit 1; }; done

mkdir "$scratch/out"
expect_exit 4 "cannot" --input "$scratch/missing.png" --output "$scratch/out/a.png"
printf 'not a picture' >"$scratch/bad.png"
expect_exit 4 "$scratch/bad.png" --input "$scratch/bad.png" --output "$scratch/out/a.png"
expect_exit 4 "" --input "$scratch/in.png" --output "$scratch/no such folder/a.png"
expect_exit 4 "" --input "$scratch/in.png" --output "$scratch/out/a.unknownformat"
expect_exit 2 "unknown parameter 'Nope'" --input "$scratch/in.png" --output "$scratch/out/a.png" --param "Nope=1"
expect_exit 2 "'Distortion Amount' takes a number from 0 to 100" --input "$scratch/in.png" \
  --output "$scratch/out/a.png" --param "Distortion Amount=-1"
expect_exit 2 "frame-number pattern" --input "$scratch/in.png" --output "$scratch/out/a.png" --frames 2
expect_exit 2 "--depth takes 8, 16 or 32" --input "$scratch/in.png" --output "$scratch/out/a.png" --depth 12
expect_exit 2 "--downsample takes factors" --input "$scratch/in.png" --output "$scratch/out/a.png" --downsample 2/1
expect_exit 1 "the effect returned error 516" --input "$scratch/in.png" --output "$scratch/out/a.png" \
  --refuse-checkout output
expect_exit 1 "the effect returned error 516" --input "$scratch/in.png" --output "$scratch/out/b.##.png" \
  --frames 2 --refuse-checkout input
# Nothing at all was written by the failures, not even a temporary file.
[ -z "$(ls -A "$scratch/out")" ] || { echo "left behind:" >&2; ls -la "$scratch/out" >&2; exit 1; }

# A mask that is refused still renders the frame but reports the host's error.
expect_exit 1 "error 516" --input "$scratch/in.png" --output "$scratch/out/c.png" --mask "$scratch/in.png" \
  --refuse-checkout mask
# An omitted mask is simply no mask.
run_program "$program" --input "$scratch/in.png" --output "$scratch/out/d.png" --mask "$scratch/in.png" \
  --omit-layer mask 2>/dev/null
[ -s "$scratch/out/d.png" ]
echo ok
