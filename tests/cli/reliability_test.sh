#!/usr/bin/env bash
# reliability_test.sh PROGRAM: what an unlucky user or an attacker may do to
# quivera-render. A full disk never costs the previous output and is never success;
# files that claim or inflate to huge pictures are refused by the memory limit (exit 4)
# before they cost memory; an exception (out of memory in the middle of decoding) ends
# the tool with exit 4 and the reason, not abort; frame times of long or late sequences
# are right.
. "$(dirname "$0")/lib.sh"
program=$1
here=$(dirname "$0")
python3 "$here/make_fixture.py" picture "$scratch/in.png" 40 24
python3 "$here/make_fixture.py" picture "$scratch/big.png" 300 200
native=yes
case "$program" in *.exe) native=no ;; esac

# ---- a full disk ----------------------------------------------------------------------
# The file-size limit makes every write past 4 KiB fail as a full disk does (EFBIG, with
# the signal ignored), without privileges. The previous output must survive untouched,
# and nothing else may be left behind.
if [ "$native" = yes ]; then
  mkdir "$scratch/disk"
  for ext in png tif exr qvraw; do
    run_program "$program" --input "$scratch/in.png" --output "$scratch/disk/out.$ext" 2>/dev/null
    cp "$scratch/disk/out.$ext" "$scratch/previous.$ext"
    set +e
    (trap '' XFSZ; ulimit -f 4; exec "$program" --input "$scratch/big.png" \
      --output "$scratch/disk/out.$ext" --param "Distortion Amount=30") 2>"$scratch/err"
    got=$?
    set -e
    [ "$got" -eq 4 ] || { echo "$ext on a full disk: exit $got, expected 4" >&2; cat "$scratch/err" >&2; exit 1; }
    grep -q "cannot write .*out\.$ext" "$scratch/err" || { echo "$ext: no clear message" >&2; cat "$scratch/err" >&2; exit 1; }
    cmp "$scratch/disk/out.$ext" "$scratch/previous.$ext" || { echo "$ext: the previous output was damaged" >&2; exit 1; }
    [ "$(ls "$scratch/disk" | grep -c "out\.$ext")" -eq 1 ] || { echo "$ext: left behind:" >&2; ls "$scratch/disk" >&2; exit 1; }
  done
fi

# ---- links planted where temporary files go ---------------------------------------------
# A temporary file is created new under a name nobody can guess: a link planted at the
# name it once had (<output>.part<PID>.<ext>, the PID known to whoever starts us, here
# through exec) must not lead the tool to truncate or overwrite the file it points to.
if [ "$native" = yes ]; then
  mkdir "$scratch/planted"
  printf 'precious' >"$scratch/victim"
  absolute=$(readlink -f "$program")
  for out in out.png out.qvraw out.#.png; do
    set +e
    (cd "$scratch/planted" && exec bash -c 'for o in "$1" "${1//#/0}"; do
       ln -sf ../victim "$o.part$$.${o##*.}"; done; exec "$0" --input ../in.png --output "$1" --quiet' \
      "$absolute" "$out") 2>"$scratch/err"
    got=$?
    set -e
    [ "$got" -eq 0 ] || { echo "$out beside a planted link: exit $got" >&2; cat "$scratch/err" >&2; exit 1; }
    [ "$(cat "$scratch/victim")" = precious ] || { echo "$out: the link was followed" >&2; exit 1; }
    [ -f "${scratch}/planted/${out//#/0}" ] && [ ! -L "${scratch}/planted/${out//#/0}" ]
  done
  # The rendered file has the permissions the user's umask gives, not a private mode.
  [ "$(stat -c %a "$scratch/planted/out.png")" = "$(printf '%o' $((0666 & ~0$(umask))))" ] || {
    echo "out.png has mode $(stat -c %a "$scratch/planted/out.png")" >&2; exit 1; }
fi

# ---- pictures that claim more than their files hold -------------------------------------
python3 "$here/make_bomb.py" png-header "$scratch/header.png"
expect_exit 4 "a picture of 100000 x 100000 pixels needs" --input "$scratch/header.png" --output "$scratch/o.png"
grep -qF "more than the memory limit of 4096 MiB (see --max-memory)" "$scratch/err" ||
  grep -qF "more than the memory limit of 1024 MiB (see --max-memory)" "$scratch/err" || {
    echo "no limit in the message" >&2; cat "$scratch/err" >&2; exit 1; }
# 64 bits a pixel at 2^26 pixels: the row stride wrapped on 32-bit builds.
python3 "$here/make_bomb.py" png-stride "$scratch/stride.png"
expect_exit 4 "stride.png" --input "$scratch/stride.png" --output "$scratch/o.png"
if [ "$native" = yes ]; then
  python3 "$here/make_bomb.py" tiff-header "$scratch/header.tif"
  expect_exit 4 "a picture of 16384 x 16384 pixels needs 4097 MiB, more than the memory limit of 4096 MiB" \
    --input "$scratch/header.tif" --output "$scratch/o.png"
else
  # A valid 2^28 x 1 picture: 4 GiB as floats. At 32 bits its world's row bytes wrapped
  # to 0 and the copy overran a 1-byte buffer on 64-bit Windows.
  python3 "$here/make_bomb.py" png-long "$scratch/long.png"
  expect_exit 4 "a picture of 268435456 x 1 pixels needs" --input "$scratch/long.png" \
    --output "$scratch/o.png" --depth 32
fi
# The limit is the user's: pictures and worlds count against it.
expect_exit 4 "see --max-memory" --input "$scratch/big.png" --output "$scratch/o.png" --max-memory 1M
run_program "$program" --input "$scratch/big.png" --output "$scratch/o.png" --max-memory 8M 2>/dev/null
expect_exit 2 "--max-memory takes a size" --input "$scratch/in.png" --output "$scratch/o.png" --max-memory 12X

# ---- an exception in the middle of decoding ------------------------------------------
# 9000 x 9000 pixels of zeros: 315 KB of file, 1.2 GiB as floats. Allowed by the limit,
# it exhausts a 32-bit address space (Windows) or a 1 GB one (natively, set here): the
# tool must say so and exit 4 instead of aborting.
# (Not under AddressSanitizer, which cannot start in a small address space. The libraries
# are read whole first: grep -q would end the pipe early and fail it under pipefail.)
libraries=""
[ "$native" = yes ] && libraries=$(ldd "$program")
if [ "$native" = no ] && [ "$(basename "$(dirname "$program")")" = win32 ] ||
   { [ "$native" = yes ] && [[ "$libraries" != *libasan* ]]; }; then
  python3 "$here/make_bomb.py" png-wide "$scratch/wide.png"
  set +e
  if [ "$native" = yes ]; then
    (ulimit -v 1000000; exec "$program" --input "$scratch/wide.png" --output "$scratch/o.png" \
      --max-memory 16G) >/dev/null 2>"$scratch/err"
  else
    run_program "$program" --input "$scratch/wide.png" --output "$scratch/o.png" \
      --max-memory 16G >/dev/null 2>"$scratch/err"
  fi
  got=$?
  set -e
  [ "$got" -eq 4 ] || { echo "out of memory while decoding: exit $got, expected 4" >&2; cat "$scratch/err" >&2; exit 1; }
  grep -qF "wide.png: out of memory" "$scratch/err" || { cat "$scratch/err" >&2; exit 1; }
fi

# ---- an output that is its own footage -------------------------------------------------
# Whatever the spelling, a file the run would write that is a file of the input or the
# mask is refused (exit 2) before anything is rendered, and the footage stays as it was.
mkdir "$scratch/own"
for f in 1 2 3; do cp "$scratch/in.png" "$scratch/own/seq.000$f.png"; done
cp "$scratch/in.png" "$scratch/own/still.png"
cp "$scratch/in.png" "$scratch/own/mask.png"
own=$scratch/own
clashes=(
  "--input $own/still.png --output $own/still.png"
  "--input $own/still.png --output $own/./still.png"
  "--input $own/seq.####.png --output $own/seq.####.png"
  "--input $own/seq.####.png --output $own/seq.%04d.png --first-frame 3"
  "--input $own/seq.0002.png --output $own/seq.####.png --first-frame 1 --frames 3"
  "--input $own/still.png --mask $own/mask.png --output $own/mask.png"
)
if [ "$native" = yes ]; then
  ln -s still.png "$own/link.png"
  ln "$own/still.png" "$own/hard.png"
  clashes+=("--input $own/link.png --output $own/still.png"
            "--input $own/still.png --output $own/hard.png")
fi
(cd "$own" && sha256sum -- *) >"$scratch/own.sums"
for clash in "${clashes[@]}"; do
  # shellcheck disable=SC2086  # each entry is a list of words without spaces
  expect_exit 2 "it would be rendered from" $clash
done
(cd "$own" && sha256sum -c --quiet "$scratch/own.sums") || { echo "footage was overwritten" >&2; exit 1; }
[ "$(ls -A "$own" | wc -l)" -eq "$(wc -l <"$scratch/own.sums")" ] || {
  echo "left behind:" >&2; ls -A "$own" >&2; exit 1; }
# Beside its footage, an output of other frames is fine.
run_program "$program" --input "$own/still.png" --output "$own/seq.####.png" --first-frame 4 \
  --frames 2 --quiet 2>/dev/null
[ -e "$own/seq.0005.png" ]

# ---- frame times of long and late sequences -------------------------------------------
# The noise pattern shows the frame's time. Frame 2 of a sequence that starts just below
# 2^31 ticks is the frame at its own time (it was rendered at -21474.8 s), and a day in at
# 1000 fps is a day in (it was 500.65 s).
noise=(--param "Render=Noise Pattern")
run_program "$program" --input "$scratch/in.png" --output "$scratch/t.########.qvraw" "${noise[@]}" \
  --start 21474.836 --fps 1000 --frames 2 2>/dev/null
# The same time on a clock that never came near 32 bits: 21474837 ticks of 1/1000 s.
run_program "$program" --input "$scratch/in.png" --output "$scratch/single.qvraw" "${noise[@]}" \
  --start 21474.837 --fps 10 2>/dev/null
cmp "$scratch/t.21474837.qvraw" "$scratch/single.qvraw" || { echo "frame 2 at the wrong time" >&2; exit 1; }
run_program "$program" --input "$scratch/in.png" --output "$scratch/day.qvraw" "${noise[@]}" \
  --start 86400 --fps 1000 2>/dev/null
run_program "$program" --input "$scratch/in.png" --output "$scratch/day1.qvraw" "${noise[@]}" \
  --start 86400 --fps 1 2>/dev/null
cmp "$scratch/day.qvraw" "$scratch/day1.qvraw" || { echo "a day in at 1000 fps is not a day in" >&2; exit 1; }
run_program "$program" --input "$scratch/in.png" --output "$scratch/early.qvraw" "${noise[@]}" \
  --start 500.65 --fps 1000 2>/dev/null
if cmp -s "$scratch/day.qvraw" "$scratch/early.qvraw"; then echo "the pattern does not show the time" >&2; exit 1; fi
# Frame numbers found on disk are as large as 18 digits; those beyond the host's clock are
# refused, not wrapped around to a time before the start (exit 0 at -0.0033 s before).
mkdir "$scratch/late"
for name in a.92233720368547758 b.-922337203685477580 c.1 c.999999999999999999; do
  cp "$scratch/in.png" "$scratch/late/$name.png"
done
for pattern in a.#.png b.#.png c.#.png; do
  expect_exit 2 "beyond the host's clock" --input "$scratch/late/$pattern" \
    --output "$scratch/late/o.#.qvraw"
done
[ -z "$(ls "$scratch/late" | grep '^o\.')" ]
echo ok
