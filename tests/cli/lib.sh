# Helpers for the command-line tests. A program ending in .exe runs under Wine (the
# test runs inside tests/wine/wine-env.sh, which sets the environment up).
set -euo pipefail

run_program() {
  local program=$1; shift
  case "$program" in
    *.exe) wine "$program" "$@" ;;
    *) "$program" "$@" ;;
  esac
}

# expect_file FILE EXPECTED-TEXT: byte-for-byte comparison with a readable difference.
expect_file() {
  if ! cmp -s "$1" <(printf '%s' "$2"); then
    echo "unexpected content of $1:" >&2
    diff <(printf '%s' "$2") "$1" >&2 || true
    exit 1
  fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
