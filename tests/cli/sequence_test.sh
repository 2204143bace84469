#!/usr/bin/env bash
# sequence_test.sh PROGRAM: numbered image sequences in and out. Frame N of the output
# is file N of the input, rendered at N / fps seconds, so ranges rendered apart (a render
# farm's) give byte for byte the frames of one run; a missing frame stops the run with
# an error naming the file, and the frames before it stay complete.
. "$(dirname "$0")/lib.sh"
program=$1
# OpenEXR natively; the Windows builds know PNG.
case "$program" in *.exe) ext=png depth=16 ;; *) ext=exr depth=32 ;; esac
python3 "$(dirname "$0")/make_fixture.py" picture "$scratch/in.png" 40 24

# Footage: eight frames numbered from 100 that move (the effect's own haze over time).
run_program "$program" --input "$scratch/in.png" --output "$scratch/shot.####.$ext" \
  --first-frame 100 --frames 8 --depth "$depth" --param "Distortion Amount=6" --quiet 2>/dev/null
[ "$(ls "$scratch" | grep -c "^shot\.01[0-9][0-9]\.$ext$")" -eq 8 ]

render() { run_program "$program" --quiet --param "Clip Bounds=off" "$@" 2>/dev/null; }
same() {  # same A-PATTERN B-PATTERN FIRST LAST
  for ((f = $3; f <= $4; f++)); do
    local n=$(printf %04d "$f")
    cmp -s "${1//####/$n}" "${2//####/$n}" || { echo "frame $f: ${1//####/$n} differs" >&2; exit 1; }
  done
}

# One run over the whole sequence: from its lowest frame to its highest by default.
render --input "$scratch/shot.####.$ext" --output "$scratch/full.####.qvraw"
[ "$(ls "$scratch" | grep -c '^full\.')" -eq 8 ] && [ -e "$scratch/full.0100.qvraw" ] &&
  [ -e "$scratch/full.0107.qvraw" ] || { echo "full run:" >&2; ls "$scratch" >&2; exit 1; }

# Two machines: 100-102 and 103 to the end, one with the printf form of the patterns.
render --input "$scratch/shot.####.$ext" --output "$scratch/a.####.qvraw" --first-frame 100 --frames 3
render --input "$scratch/shot.%04d.$ext" --output "$scratch/b.%04d.qvraw" --first-frame 103
same "$scratch/full.####.qvraw" "$scratch/a.####.qvraw" 100 102
same "$scratch/full.####.qvraw" "$scratch/b.####.qvraw" 103 107
[ ! -e "$scratch/a.0103.qvraw" ] && [ ! -e "$scratch/b.0102.qvraw" ]

# A missing frame: exit 4 naming the file, the frames before it complete, none after it,
# no temporary file left.
mkdir "$scratch/gap"
cp "$scratch"/shot.*."$ext" "$scratch/gap/"
rm "$scratch/gap/shot.0104.$ext"
set +e
run_program "$program" --input "$scratch/gap/shot.####.$ext" --output "$scratch/gap/out.####.qvraw" \
  --param "Clip Bounds=off" --quiet >/dev/null 2>"$scratch/err"
code=$?
set -e
[ "$code" -eq 4 ] && grep -q "shot.0104.$ext" "$scratch/err" || {
  echo "missing frame: exit $code" >&2; cat "$scratch/err" >&2; exit 1; }
same "$scratch/full.####.qvraw" "$scratch/gap/out.####.qvraw" 100 103
[ "$(ls -A "$scratch/gap" | grep -vc "^shot\.")" -eq 4 ] || {
  echo "left after the missing frame:" >&2; ls -A "$scratch/gap" >&2; exit 1; }

expect_exit 2 "ends at frame 107, before frame 108" --input "$scratch/shot.####.$ext" \
  --output "$scratch/late.####.qvraw" --first-frame 108
expect_exit 4 "no files match the sequence" --input "$scratch/take.####.$ext" \
  --output "$scratch/none.####.qvraw"
# A folder that cannot be listed is said so, not taken for an empty one.
expect_exit 4 "cannot list the folder" --input "$scratch/in.png/shot.####.$ext" \
  --output "$scratch/none.####.qvraw"
# A picture whose name looks like a pattern is a picture: a file of that very name, or a
# '%d' that begins a word.
cp "$scratch/in.png" "$scratch/hazy 50%dark.png"
cp "$scratch/in.png" "$scratch/take#1.png"
run_program "$program" --input "$scratch/in.png" --output "$scratch/still.qvraw" --quiet 2>/dev/null
for name in "hazy 50%dark" "take#1"; do
  run_program "$program" --input "$scratch/$name.png" --output "$scratch/named.qvraw" --quiet 2>/dev/null
  cmp "$scratch/named.qvraw" "$scratch/still.qvraw"
done

expect_exit 2 "frame-number pattern" --input "$scratch/shot.####.$ext" --output "$scratch/one.qvraw"
expect_exit 2 "--start and --first-frame" --input "$scratch/in.png" --output "$scratch/x.qvraw" \
  --start 1 --first-frame 3
echo ok
