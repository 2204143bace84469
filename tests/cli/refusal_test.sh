#!/usr/bin/env bash
# refusal_test.sh PROGRAM MISCOUNTING_MODULE: our host refuses, with a clear message and
# exit code 3, every module the compositing host would refuse. A module that miscounts its
# parameters, and for the Windows builds copies of the real module whose property list is
# changed in one way each (tests/pe/patch_pipl.py); an unchanged copy loads.
. "$(dirname "$0")/lib.sh"
program=$1 miscounting=$2
patch="python3 $(dirname "$0")/../pe/patch_pipl.py"

# expect_refusal MODULE TEXT: exit code 3 and TEXT in the message.
expect_refusal() {
  local code=0
  run_program "$program" --plugin "$1" --list-params >"$scratch/out" 2>"$scratch/err" || code=$?
  if [ "$code" -ne 3 ] || ! grep -qF -- "$2" "$scratch/err"; then
    echo "$(basename "$1"): exit code $code, expected 3 with \"$2\"; it said:" >&2
    cat "$scratch/err" >&2
    exit 1
  fi
}

expect_refusal "$miscounting" "reports 3 parameters (num_params) after parameter setup, but added 1"

if [[ $program == *.exe ]]; then
  module=$(dirname "$program")/Quivera.aex
  cp "$module" "$scratch/copy.aex"
  run_program "$program" --plugin "$scratch/copy.aex" --list-params >/dev/null 2>&1
  while IFS='|' read -r case text; do
    $patch "$module" "$scratch/$case.aex" "$case"
    expect_refusal "$scratch/$case.aex" "$text"
  done <<'CASES'
old-layout|starts with the word 0, not 1: it is not in the host's format
no-pipl|has no property list (PiPL resource)
not-effect|of kind 'AEgx', not an effect
entry-point|does not export PluginMaim
version|answers my_version 0x8001F at global setup, but its property list states 0x80020
flags|answers out_flags 0x2000204 at global setup, but its property list states 0x2000004
CASES
fi
echo ok
