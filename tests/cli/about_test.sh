#!/usr/bin/env bash
# about_test.sh PROGRAM VERSION: the about text on standard output, the banner alone on
# standard error, with the module beside the program and with --plugin. VERSION is the
# project's MAJOR.MINOR.BUILD.
. "$(dirname "$0")/lib.sh"
program=$1 version=$2
about="Quivera v$version"$'\n\nhttps://www.orvalen.com\n\nCopyright (c) 2026 Orvalen. All rights reserved.\n'

run_program "$program" --about >"$scratch/out" 2>"$scratch/err"
expect_file "$scratch/out" "$about"
expect_file "$scratch/err" "## Quivera $version"

module=$(dirname "$program")/Quivera.$([[ $program == *.exe ]] && echo aex || echo so)
run_program "$program" --plugin "$module" --about >"$scratch/out" 2>/dev/null
expect_file "$scratch/out" "$about"

# A module that does not exist: a clear message and exit code 3.
set +e
run_program "$program" --plugin "$scratch/missing.aex" --about >/dev/null 2>"$scratch/err"
code=$?
set -e
[ "$code" -eq 3 ] || { echo "exit code $code, expected 3" >&2; exit 1; }
grep -q "cannot load" "$scratch/err"
echo ok
