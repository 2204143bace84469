#!/usr/bin/env bash
# movie_test.sh PROGRAM: movies in and out of quivera-render through the ffmpeg program.
# A movie's frames are read exactly (the same bytes as its frames taken out by ffmpeg),
# at the movie's frame rate; frames go into a movie byte for byte (checked through
# lossless codecs at 8 and 16 bits); the default codecs are the ones documented; and a
# movie appears complete or not at all.
. "$(dirname "$0")/lib.sh"
program=$1
require ffmpeg
require ffprobe
ff() { ffmpeg -hide_banner -nostdin -loglevel error "$@"; }
probe() {  # probe MOVIE: codec, pixel format, frame rate and frame count, one line
  ffprobe -v error -select_streams v:0 -count_frames \
    -show_entries stream=codec_name,pix_fmt,r_frame_rate,nb_read_frames -of csv=p=0 "$1"
}
render() { run_program "$program" --quiet "$@" 2>/dev/null; }
absolute=$(readlink -f "$program")

# A short movie from ffmpeg's test picture at NTSC's 30000/1001 fps, with an alpha ramp,
# in a lossless codec; and the same frames taken out of it as PNG pictures from 0.
ff -f lavfi -i testsrc2=size=96x64:rate=30000/1001 -frames:v 10 \
  -vf "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255-2*X'" -c:v ffv1 -pix_fmt bgra \
  "$scratch/shot.mkv"
ff -i "$scratch/shot.mkv" -pix_fmt rgba -start_number 0 "$scratch/shot.%04d.png"

# 1. Movie in: its frames at its frame rate are the pictures' frames at that rate.
render --input "$scratch/shot.mkv" --output "$scratch/m.####.qvraw" --param "Override Alpha=off"
render --input "$scratch/shot.####.png" --output "$scratch/p.####.qvraw" --fps 30000/1001 \
  --param "Override Alpha=off"
for f in $(seq 0 9); do
  n=$(printf %04d "$f")
  cmp -s "$scratch/m.$n.qvraw" "$scratch/p.$n.qvraw" || { echo "movie frame $f differs" >&2; exit 1; }
done
[ ! -e "$scratch/m.0010.qvraw" ]
# A later range alone reads the same frames.
render --input "$scratch/shot.mkv" --output "$scratch/late.####.qvraw" --first-frame 7 \
  --param "Override Alpha=off"
for f in 7 8 9; do cmp -s "$scratch/m.000$f.qvraw" "$scratch/late.000$f.qvraw"; done

# 2. Movie out, losslessly: ffmpeg gives back exactly the frames rendered, at the rate.
render --input "$scratch/shot.mkv" --output "$scratch/out.mkv" --codec ffv1 \
  --param "Override Alpha=off"
case "$(probe "$scratch/out.mkv")" in
  ffv1,*,30000/1001,10) ;;
  *) echo "out.mkv: $(probe "$scratch/out.mkv")" >&2; exit 1 ;;
esac
ff -i "$scratch/out.mkv" -f rawvideo -pix_fmt rgba "$scratch/out.rgba"
compare "$scratch/out.rgba" 10 "$scratch"/m.00{00..09}.qvraw
# ... and at 16 bits, the same bytes as 16-bit PNG pictures.
render --input "$scratch/shot.mkv" --output "$scratch/deep.mkv" --codec ffv1 --depth 16 --frames 3
render --input "$scratch/shot.mkv" --output "$scratch/deep.####.png" --depth 16 --frames 3
cmp <(ff -i "$scratch/deep.mkv" -f rawvideo -pix_fmt rgba64le -) \
  <(ff -i "$scratch/deep.%04d.png" -start_number 0 -f rawvideo -pix_fmt rgba64le -)

# 3. The default codecs: H.264 in yuv420p for .mp4, close to the frames rendered;
# ProRes 4444 with its alpha for .mov.
render --input "$scratch/shot.mkv" --output "$scratch/out.mp4"
[ "$(probe "$scratch/out.mp4")" = "h264,yuv420p,30000/1001,10" ] || {
  echo "out.mp4: $(probe "$scratch/out.mp4")" >&2; exit 1; }
render --input "$scratch/shot.mkv" --output "$scratch/o.####.qvraw"
ff -i "$scratch/out.mp4" -f rawvideo -pix_fmt rgba "$scratch/mp4.rgba"
python3 - "$scratch/mp4.rgba" "$scratch"/o.00{00..09}.qvraw <<'EOF'
import sys
movie = open(sys.argv[1], "rb").read()
size = len(movie) // 10
for k, path in enumerate(sys.argv[2:]):
    argb = open(path, "rb").read()[27:]
    frame = movie[k * size:(k + 1) * size]
    error = sum(abs(frame[i] - argb[i + 1 - (i % 4 == 3) * 4]) for i in range(len(frame))
                if i % 4 != 3) / (len(frame) * 3 / 4)
    # Colour at half size costs this sharp picture about 9 levels; swapped red and blue
    # would cost about 70.
    if error > 16:
        sys.exit(f"frame {k} of out.mp4 is {error:.1f} levels from the frame rendered")
EOF
# An encoder that logs on its own (x265) is verified like the others, not taken for a
# failure.
render --input "$scratch/shot.mkv" --output "$scratch/x265.mp4" --codec libx265 --crf 30
[ "$(probe "$scratch/x265.mp4")" = "hevc,yuv420p,30000/1001,10" ] || {
  echo "x265.mp4: $(probe "$scratch/x265.mp4")" >&2; exit 1; }
render --input "$scratch/shot.mkv" --output "$scratch/out.mov" --param "Override Alpha=off"
case "$(probe "$scratch/out.mov")" in
  prores,yuva444p*,30000/1001,10) ;;
  *) echo "out.mov: $(probe "$scratch/out.mov")" >&2; exit 1 ;;
esac

# 4. Complete or not at all: each failure leaves no movie and no temporary file.
mkdir "$scratch/fail"
expect_failure() {  # expect_failure CODE MESSAGE ARGS...
  local code=$1 message=$2; shift 2
  set +e
  if [ -n "${without_ffmpeg:-}" ]; then
    env PATH=/nonexistent "$program" "$@" >/dev/null 2>"$scratch/err"
  else
    run_program "$program" "$@" >/dev/null 2>"$scratch/err"
  fi
  local got=$?
  set -e
  [ "$got" -eq "$code" ] && grep -qF -- "$message" "$scratch/err" || {
    echo "exit $got for: $*" >&2; cat "$scratch/err" >&2; exit 1; }
  [ -z "$(ls -A "$scratch/fail")" ] || { echo "left behind by: $*" >&2; ls -A "$scratch/fail" >&2; exit 1; }
}
mkdir "$scratch/gap" && cp "$scratch"/shot.000{0,1,2,4,5}.png "$scratch/gap/"
expect_failure 4 "shot.0003.png" --input "$scratch/gap/shot.####.png" --output "$scratch/fail/gap.mp4"
python3 "$(dirname "$0")/make_fixture.py" picture "$scratch/odd.png" 41 24
expect_failure 4 "even width and height" --input "$scratch/odd.png" --output "$scratch/fail/odd.mp4"
expect_failure 4 "cannot join the movie" --input "$scratch/shot.mkv" --output "$scratch/fail/grow.mov" \
  --param "Clip Bounds=off" --param "Distortion Amount=0@0,20@0.2"
expect_failure 1 "the effect returned error" --input "$scratch/shot.mkv" \
  --output "$scratch/fail/refused.mp4" --refuse-checkout output
expect_failure 2 "--crf suits libx264" --input "$scratch/shot.mkv" --output "$scratch/fail/q.mov" --crf 20
expect_failure 2 "no video encoder 'nonesuch'" --input "$scratch/shot.mkv" \
  --output "$scratch/fail/q.mp4" --codec nonesuch
# Refused before rendering: an encoder of another kind, and a quality the encoder refuses
# only once the first frame reaches it.
expect_failure 2 "no video encoder 'aac' (it encodes audio)" --input "$scratch/shot.mkv" \
  --output "$scratch/fail/q.mp4" --codec aac
expect_failure 2 "--crf for libx265 is from 0 to 51, not 63" --input "$scratch/shot.mkv" \
  --output "$scratch/fail/q.mp4" --codec libx265 --crf 63
expect_failure 2 "--crf for libx264 is from 0 to 51, not 52" --input "$scratch/shot.mkv" \
  --output "$scratch/fail/q.mp4" --crf 52
expect_failure 2 "--codec and --crf are for movies" --input "$scratch/shot.mkv" \
  --output "$scratch/fail/q.####.png" --crf 20
# Movies are held to --max-memory from their header, as pictures are: a 17 KB movie of
# 8000 x 8000 pixels is refused before ffmpeg decodes a frame (it cost 1.4 GB before).
ff -f lavfi -i color=c=gray:size=8000x8000 -frames:v 1 -c:v ffv1 "$scratch/huge.mkv"
ff -f lavfi -i color=c=gray:size=4000x3000 -frames:v 2 -c:v ffv1 "$scratch/huge-mask.mkv"
expect_exit 4 "huge.mkv: a picture of 8000 x 8000 pixels needs 1221 MiB, more than the memory limit of 16 MiB" \
  --input "$scratch/huge.mkv" --output "$scratch/huge.png" --max-memory 16M
expect_exit 4 "huge-mask.mkv: a picture of 4000 x 3000 pixels needs 229 MiB, more than the memory limit of 64 MiB" \
  --input "$scratch/shot.mkv" --mask "$scratch/huge-mask.mkv" --output "$scratch/h.####.png" --max-memory 64M
[ -z "$(ls "$scratch" | grep '^h\.\|^huge\.png')" ]

# A movie that ends early gives the frames before its end, and the run says so (exit 4):
# 18 of 30 frames went out as a success before.
ff -f lavfi -i testsrc2=size=96x64:rate=24 -frames:v 30 -c:v ffv1 "$scratch/whole.mkv"
head -c $(($(stat -c %s "$scratch/whole.mkv") * 6 / 10)) "$scratch/whole.mkv" >"$scratch/cut.mkv"
mkdir "$scratch/cut"
expect_exit 4 "cut.mkv ends early, after frame 17 (File ended prematurely)" \
  --input "$scratch/cut.mkv" --output "$scratch/cut/c.####.png" --quiet
[ "$(ls "$scratch/cut" | wc -l)" -eq 18 ]

# Names are files to ffmpeg's programs, never options or other protocols: pipe:0.mkv read
# our standard input, and -out.mp4 was an option.
mkdir "$scratch/names"
cp "$scratch/shot.mkv" "$scratch/names/pipe:0.mkv"
cp "$scratch/shot.mkv" "$scratch/names/-shot.mkv"
(cd "$scratch/names" &&
  "$absolute" --input "pipe:0.mkv" --output "-out.mp4" --frames 3 --quiet </dev/null 2>/dev/null &&
  "$absolute" --input "-shot.mkv" --output "pipe:1.mkv" --codec ffv1 --frames 3 --quiet 2>/dev/null >"$scratch/stdout")
[ ! -s "$scratch/stdout" ] || { echo "the movie went to our standard output" >&2; exit 1; }
[ "$(probe "$scratch/names/-out.mp4")" = "h264,yuv420p,30000/1001,3" ]
[ "$(probe "$scratch/names/pipe:1.mkv")" = "ffv1,bgra,30000/1001,3" ] ||
  { echo "pipe:1.mkv: $(probe "$scratch/names/pipe:1.mkv")" >&2; exit 1; }

# Interrupted (SIGTERM, or Ctrl-C's SIGINT) in the middle of a movie or a sequence: the
# tool removes its temporary files, ends ffmpeg and then ends by that signal; the frames
# of a sequence finished before stay.
python3 "$(dirname "$0")/make_fixture.py" picture "$scratch/still.png" 96 64
mkdir "$scratch/sig"
for signal in TERM INT; do
  for out in o.mp4 o.####.png; do
    python3 - "$absolute" "$scratch/still.png" "$scratch/sig/$out" "$signal" <<'EOF2'
import os, signal, subprocess, sys, time
program, still, out, name = sys.argv[1:]
folder = os.path.dirname(out)
run = subprocess.Popen([program, "--input", still, "--output", out, "--frames", "100000",
                        "--jobs", "2", "--quiet"], stderr=subprocess.PIPE)
# Once the run has temporary files of its own, interrupt it.
deadline = time.time() + 20
while time.time() < deadline and not any(".part" in f for f in os.listdir(folder)):
    time.sleep(0.05)
time.sleep(0.3)
run.send_signal(getattr(signal, "SIG" + name))
messages = run.communicate(timeout=60)[1].decode()
left = [f for f in os.listdir(folder) if ".part" in f]
if run.returncode != -getattr(signal, "SIG" + name) or left or "interrupted" not in messages:
    sys.exit(f"{out} after SIG{name}: exit {run.returncode}, left {left}: {messages}")
EOF2
    if pgrep -f "$scratch/sig" >/dev/null; then echo "ffmpeg outlived the run" >&2; exit 1; fi
    rm -rf "${scratch:?}/sig/"*
  done
done

# A disk that fills while ffmpeg writes the movie's end (its index, its last cluster):
# ffmpeg 5.1 says so and still exits 0. The file-size limit stops every write past the
# last kilobyte of the whole movie (EFBIG, as a full disk does, without privileges);
# the movie must be refused (exit 4), the previous one kept, nothing left behind.
mkdir "$scratch/full"
for ext in mp4 mov mkv webm; do
  render --input "$scratch/shot.mkv" --output "$scratch/full/out.$ext"
  cp "$scratch/full/out.$ext" "$scratch/previous.$ext"
  limit=$((($(stat -c %s "$scratch/full/out.$ext") - 1) / 1024))
  set +e
  (trap '' XFSZ; ulimit -f "$limit"; exec "$program" --input "$scratch/shot.mkv" \
    --output "$scratch/full/out.$ext" --quiet) 2>"$scratch/err"
  got=$?
  set -e
  [ "$got" -eq 4 ] && grep -qF "could not finish $scratch/full/out.$ext" "$scratch/err" || {
    echo "$ext filled at its end: exit $got" >&2; cat "$scratch/err" >&2; exit 1; }
  cmp "$scratch/full/out.$ext" "$scratch/previous.$ext"
  [ "$(ls -A "$scratch/full" | grep -c "out\.$ext")" -eq 1 ] || { ls -A "$scratch/full" >&2; exit 1; }
done

# A link planted at the name the movie's temporary file once had (<output>.part<PID>.<ext>)
# is not followed: ffmpeg writes into a folder of ours, created new.
mkdir "$scratch/planted"
printf 'precious' >"$scratch/victim"
(cd "$scratch/planted" && exec bash -c 'ln -s ../victim "out.mp4.part$$.mp4"
  exec "$0" --input ../shot.mkv --output out.mp4 --frames 2 --quiet' "$absolute") 2>/dev/null
[ "$(cat "$scratch/victim")" = precious ] || { echo "the movie followed a planted link" >&2; exit 1; }
case "$(probe "$scratch/planted/out.mp4")" in
  h264,*,2) ;;
  *) echo "planted/out.mp4: $(probe "$scratch/planted/out.mp4")" >&2; exit 1 ;;
esac
[ "$(ls -A "$scratch/planted" | wc -l)" -eq 2 ] || { ls -A "$scratch/planted" >&2; exit 1; }

# A movie rendered over itself, or over its mask, is refused and stays as it was.
cp "$scratch/shot.mkv" "$scratch/kept.mkv"
expect_exit 2 "it would be rendered from" --input "$scratch/shot.mkv" --output "$scratch/shot.mkv"
expect_exit 2 "it would be rendered from" --input "$scratch/odd.png" --mask "$scratch/shot.mkv" \
  --output "$scratch/shot.mkv"
cmp "$scratch/shot.mkv" "$scratch/kept.mkv"
# Without the ffmpeg program: a clear message, nothing written.
without_ffmpeg=1 expect_failure 4 "needs the ffmpeg program" --input "$scratch/odd.png" \
  --output "$scratch/fail/none.mp4"
without_ffmpeg=1 expect_failure 4 "needs ffmpeg's programs ffprobe and ffmpeg" \
  --input "$scratch/shot.mkv" --output "$scratch/fail/none.####.png"
echo ok
