#!/usr/bin/env bash
# readme_params_test.sh OFX_RENDER BUNDLE README: the README's table of the OpenFX
# parameters is the one the bundle describes to a host (quivera-ofx-render --list-params
# prints it from the bundle, which describes it from the one parameter table).
set -euo pipefail
tool=$1 bundle=$2 readme=$3
expected=$(sed -n '/<!-- ofx-params: begin -->/,/<!-- ofx-params: end -->/p' "$readme" | sed '1d;$d')
actual=$("$tool" --bundle "$bundle" --list-params)
if [ "$expected" != "$actual" ]; then
  echo "the README's OpenFX parameter table differs from the bundle's; the bundle says:" >&2
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2 || true
  exit 1
fi
echo "ok: the README lists the $(printf '%s\n' "$actual" | tail -n +3 | wc -l) parameters and clips the bundle describes"
