#!/usr/bin/env bash
# jobs_test.sh PROGRAM [FAULTY-MODULE]: --jobs N renders several frames at once through
# the one module and writes exactly the files of one frame at a time: sequences with
# footage, a mask, animated parameters and outputs that change size, encoded pictures,
# and natively a movie. A failure at a frame leaves every frame before it complete and
# none after it, as one frame at a time does; a tight --max-memory only holds fewer
# frames in flight. FAULTY-MODULE (native) is the module whose bands fault on demand.
. "$(dirname "$0")/lib.sh"
program=$1 faulty=${2:-}
here=$(dirname "$0")
case "$program" in *.exe) ext=png native=no ;; *) ext=exr native=yes ;; esac
python3 "$here/make_fixture.py" picture "$scratch/in.png" 48 32
render() { run_program "$program" --quiet "$@" 2>/dev/null; }
same() {  # same A-PATTERN B-PATTERN FIRST LAST
  for ((f = $3; f <= $4; f++)); do
    local n=$(printf %04d "$f")
    cmp -s "${1//####/$n}" "${2//####/$n}" || { echo "frame $f: ${2//####/$n} differs" >&2; exit 1; }
  done
}
only() {  # only FOLDER COUNT: the folder holds COUNT files besides the footage
  local left
  left=$(ls -A "$1" | grep -vc "^shot\." || true)
  [ "$left" -eq "$2" ] || { echo "left in $1:" >&2; ls -A "$1" >&2; exit 1; }
}

# Footage that moves: nine frames of the effect's own haze, numbered from 100.
render --input "$scratch/in.png" --output "$scratch/shot.####.$ext" --first-frame 100 \
  --frames 9 --depth 16 --param "Distortion Amount=6"
# The footage is its own mask; the distortion grows over the range with "Clip Bounds" off,
# so the frames in flight differ in size.
args=(--input "$scratch/shot.####.$ext" --mask "$scratch/shot.####.$ext"
      --param "Mask Mode=Luminance" --param "Noise Pattern=Smoke" --param "Clip Bounds=off"
      --param "Distortion Amount=2@4.15,9@4.45")
for jobs in 1 2 4; do
  render "${args[@]}" --output "$scratch/j$jobs.####.qvraw" --jobs "$jobs"
done
same "$scratch/j1.####.qvraw" "$scratch/j2.####.qvraw" 100 108
same "$scratch/j1.####.qvraw" "$scratch/j4.####.qvraw" 100 108
[ "$(ls "$scratch" | grep -c '^j4\.')" -eq 9 ]
[ "$(head -c 27 "$scratch/j1.0100.qvraw" | md5sum)" != "$(head -c 27 "$scratch/j1.0108.qvraw" | md5sum)" ] ||
  { echo "the outputs did not change size" >&2; exit 1; }

# A still picture to encoded pictures, at every depth: the same files.
for depth in 8 16 32; do
  render --input "$scratch/in.png" --output "$scratch/p1.$depth.####.png" --frames 5 --depth "$depth"
  render --input "$scratch/in.png" --output "$scratch/p3.$depth.####.png" --frames 5 --depth "$depth" --jobs 3
  same "$scratch/p1.$depth.####.png" "$scratch/p3.$depth.####.png" 0 4
done
# More jobs than frames, and one frame.
render --input "$scratch/in.png" --output "$scratch/one.png" --jobs 8
cmp -s "$scratch/one.png" "$scratch/p1.16.0000.png"

# Natively, a movie: frames are fed to ffmpeg in order.
if [ "$native" = yes ]; then
  require ffmpeg
  render "${args[@]}" --param "Clip Bounds=on" --output "$scratch/m1.mov"
  render "${args[@]}" --param "Clip Bounds=on" --output "$scratch/m4.mov" --jobs 4
  decoded() { ffmpeg -hide_banner -nostdin -loglevel error -i "$1" -f rawvideo -pix_fmt rgba64le -; }
  cmp <(decoded "$scratch/m1.mov") <(decoded "$scratch/m4.mov")
fi

# A missing frame: exit 4 naming the file, every frame before it complete, none after it,
# no temporary file left, whatever the frames in flight were doing.
mkdir "$scratch/gap"
cp "$scratch"/shot.*."$ext" "$scratch/gap/"
rm "$scratch/gap/shot.0105.$ext"
expect_exit 4 "shot.0105.$ext" --input "$scratch/gap/shot.####.$ext" \
  --output "$scratch/gap/out.####.qvraw" --mask "$scratch/shot.####.$ext" \
  --param "Mask Mode=Luminance" --param "Noise Pattern=Smoke" --param "Clip Bounds=off" \
  --param "Distortion Amount=2@4.15,9@4.45" --jobs 4 --quiet
same "$scratch/j1.####.qvraw" "$scratch/gap/out.####.qvraw" 100 104
only "$scratch/gap" 5

# A frame the effect fails (one band of one pass faults inside the module): the message
# names the frame, the frames before it are written and complete, none after it. A frame
# takes 20 to 24 passes, and until the first frame is done only the three frames in flight
# render (in any order), so pass 73 falls in a later frame than the first.
if [ -n "$faulty" ]; then
  mkdir "$scratch/fault"
  set +e
  QUIVERA_TEST_BAND_FAULT=exception QUIVERA_TEST_BAND_FAULT_PASS=73 \
    run_program "$program" --plugin "$faulty" "${args[@]}" --output "$scratch/fault/out.####.qvraw" \
    --jobs 3 --quiet >/dev/null 2>"$scratch/err"
  code=$?
  set -e
  failed=$(sed -n 's/.*quivera-render: frame \([0-9]*\): the effect returned error 512; .*/\1/p' "$scratch/err")
  [ "$code" -eq 1 ] && [ -n "$failed" ] || { echo "band fault: exit $code" >&2; cat "$scratch/err" >&2; exit 1; }
  [ "$failed" -gt 100 ] || { echo "the fault hit the first frame; choose a later pass" >&2; exit 1; }
  same "$scratch/j1.####.qvraw" "$scratch/fault/out.####.qvraw" 100 $((failed - 1))
  [ "$(ls -A "$scratch/fault" | wc -l)" -eq $((failed - 100)) ] || {
    echo "frame $failed failed; left:" >&2; ls -A "$scratch/fault" >&2; exit 1; }
fi

# Frames too large for two of them to be in flight within --max-memory: one at a time,
# the same files, no refusal.
python3 "$here/make_fixture.py" picture "$scratch/big.png" 400 300
render --input "$scratch/big.png" --output "$scratch/big.####.png" --frames 3 --depth 16
render --input "$scratch/big.####.png" --output "$scratch/b1.####.qvraw" --depth 16
render --input "$scratch/big.####.png" --output "$scratch/b4.####.qvraw" --depth 16 --jobs 4 \
  --max-memory 8M
same "$scratch/b1.####.qvraw" "$scratch/b4.####.qvraw" 0 2

expect_exit 2 "--jobs takes a number of frames from 1 to 64" --input "$scratch/in.png" \
  --output "$scratch/x.png" --jobs 0
echo ok
