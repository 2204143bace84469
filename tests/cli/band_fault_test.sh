#!/usr/bin/env bash
# band_fault_test.sh PROGRAM MODULE KIND [BOXWATCH]: one band of one pass of the frame
# faults inside the module (the test module's injected fault, KIND exception or
# access-violation). The frame is a failed command, 512 after the one crash report
# (Windows: a dump and the "Debug" message box, which BOXWATCH answers), and nothing is
# written; every pass of the frame is tried in turn. The same module renders normally
# without the fault.
. "$(dirname "$0")/lib.sh"
program=$1 module=$2 kind=$3 boxwatch=${4:-}
here=$(dirname "$0")
python3 "$here/make_fixture.py" picture "$scratch/in.png" 40 24

args=(--plugin "$module" --input "$scratch/in.png" --quiet --param "Noise Pattern=Smoke"
      --param "Clip Bounds=off")
# Smoke with "Clip Bounds" off runs every kind of pass: clearing and re-laying out the
# input, the three noise passes, displacement, smoothing and the heat blur. Natively every
# pass faults in turn, under Wine (a dump and a message box each) every third one; the
# first pass that the frame no longer reaches ends the loop with a good frame.
step=1
[ -n "$boxwatch" ] && step=3
failed=0
for ((pass = 1; ; pass += step)); do
  if [ -n "$boxwatch" ]; then
    wine "$boxwatch" Debug 1 120 >"$scratch/box" &
    watcher=$!
  fi
  set +e
  QUIVERA_TEST_BAND_FAULT=$kind QUIVERA_TEST_BAND_FAULT_PASS=$pass \
    run_program "$program" "${args[@]}" --output "$scratch/out.$pass.png" 2>"$scratch/err"
  code=$?
  set -e
  if [ "$code" -eq 0 ]; then
    [ -s "$scratch/out.$pass.png" ] || { echo "pass $pass: no frame written" >&2; exit 1; }
    if [ -n "$boxwatch" ]; then
      kill "$watcher" 2>/dev/null || true
      wait "$watcher" 2>/dev/null || true
    fi
    break
  fi
  [ "$code" -eq 1 ] || { echo "pass $pass: exit code $code, expected 1" >&2; cat "$scratch/err" >&2; exit 1; }
  grep -q "the effect returned error 512; .*out.$pass.png not written" "$scratch/err" ||
    { echo "pass $pass: no error 512 reported:" >&2; cat "$scratch/err" >&2; exit 1; }
  [ ! -e "$scratch/out.$pass.png" ] || { echo "pass $pass: a failed frame was written" >&2; exit 1; }
  if [ -n "$boxwatch" ]; then
    wait "$watcher" || { echo "pass $pass: no crash message box appeared" >&2; exit 1; }
    grep -q "^Quivera has encountered an unrecoverable error.\$" "$scratch/box"
  else
    [ "$(grep -c 'injected band fault' "$scratch/err")" -eq 1 ] ||
      { echo "pass $pass: expected one report of the fault:" >&2; cat "$scratch/err" >&2; exit 1; }
  fi
  failed=$((failed + 1))
done
[ "$failed" -ge 3 ] || { echo "only $failed passes could be made to fail" >&2; exit 1; }

run_program "$program" "${args[@]}" --output "$scratch/good.png" 2>/dev/null
[ -s "$scratch/good.png" ]
echo ok
