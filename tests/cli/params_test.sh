#!/usr/bin/env bash
# params_test.sh PROGRAM: the parameter listing, byte for byte the same on every build,
# and the refusal of bad --param values before anything is done.
. "$(dirname "$0")/lib.sh"
program=$1

run_program "$program" --list-params >"$scratch/out" 2>/dev/null
expect_file "$scratch/out" "$(cat "$(dirname "$0")/expected_params.txt")
"

# Accepted: each kind of value, popups by name and by number.
run_program "$program" --list-params --param "Distortion Amount=100" --param "Noise Pattern=Smoke" \
  --param "Render=4" --param "Clip Bounds=off" --param "Noise Offset=-10.5,20" \
  --param "Wind Direction=-90" --param "Wind Speed=-200" >/dev/null 2>&1

# Refused with a message naming the problem and exit code 2.
while IFS='|' read -r assignment message; do
  set +e
  run_program "$program" --list-params --param "$assignment" >"$scratch/out" 2>"$scratch/err"
  code=$?
  set -e
  [ "$code" -eq 2 ] || { echo "--param '$assignment': exit code $code, expected 2" >&2; exit 1; }
  [ ! -s "$scratch/out" ] || { echo "--param '$assignment' still listed" >&2; exit 1; }
  grep -qF -- "$message" "$scratch/err" || {
    echo "--param '$assignment': expected '$message' in:" >&2; cat "$scratch/err" >&2; exit 1; }
done <<'CASES'
Distortion=10|unknown parameter 'Distortion'
Distortion Amount=100.5|'Distortion Amount' takes a number from 0 to 100, not '100.5'
Noise Scale=0|'Noise Scale' takes a number from 1 to 1000, not '0'
Heat Bias=half|'Heat Bias' takes a number from 0 to 1, not 'half'
Noise Offset=3|'Noise Offset' takes a point x,y
Clip Bounds=yes|'Clip Bounds' takes on or off, not 'yes'
Render=5|'Render' takes one of All|Displacement|Heat|Noise Pattern
Noise Pattern=Steam|'Noise Pattern' takes one of Fire|Smoke|Incendiary
Layer Mask=mask.png|'Layer Mask' is a layer
Advanced Options=on|'Advanced Options' holds no value
=1|unknown parameter ''
CASES
echo ok
