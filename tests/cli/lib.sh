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

require() {  # require PROGRAM: a program that ./build.sh's packages install
  command -v "$1" >/dev/null || { echo "$1 is missing (./build.sh installs it)" >&2; exit 1; }
}

# compare RAW FRAMES QVRAW...: the frames of raw 8-bit RGBA (ffmpeg's rawvideo) against
# quivera-render's .qvraw frames (ARGB), byte for byte.
compare() {
  python3 - "$@" <<'EOF'
import struct, sys
raw, frames, qvraws = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
data = open(raw, "rb").read()
size = len(data) // frames if frames else 0
if frames != len(qvraws) or size * frames != len(data):
    sys.exit(f"{raw}: {len(data)} bytes, not {frames} frames")
for k, path in enumerate(qvraws):
    q = open(path, "rb").read()
    width, height, depth, ox, oy = struct.unpack("<5i", q[7:27])
    argb = q[27:]
    rgba = bytearray(len(argb))
    rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4] = argb[1::4], argb[2::4], argb[3::4], argb[0::4]
    frame = data[k * size:(k + 1) * size]
    if (depth, ox, oy) != (1, 0, 0) or len(rgba) != len(frame):
        sys.exit(f"{path}: {width}x{height}, depth {depth}, origin {ox},{oy}")
    if frame != bytes(rgba):
        at = next(i for i in range(len(frame)) if frame[i] != rgba[i])
        p = at // 4
        sys.exit(f"frame {k}: {raw} and {path} differ first at pixel "
                 f"({p % width}, {p // width}) channel {'RGBA'[at % 4]}: "
                 f"{frame[at]} against {rgba[at]}")
print(f"{frames} frames identical")
EOF
}

# expect_exit CODE MESSAGE ARGS...: $program run with ARGS ends with exit code CODE and
# says MESSAGE on stderr (its output stays in $scratch/stdout and $scratch/err).
expect_exit() {
  local code=$1 message=$2; shift 2
  set +e
  run_program "$program" "$@" >"$scratch/stdout" 2>"$scratch/err"
  local got=$?
  set -e
  [ "$got" -eq "$code" ] || { echo "exit $got, expected $code for: $*" >&2; cat "$scratch/err" >&2; exit 1; }
  grep -qF -- "$message" "$scratch/err" || {
    echo "expected '$message' for: $*" >&2; cat "$scratch/err" >&2; exit 1; }
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
