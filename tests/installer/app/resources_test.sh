#!/usr/bin/env bash
# The installer program's resources and embedded documents, read from the built file:
#   resources_test.sh QuiveraInstaller.exe WIN32_Quivera.aex WIN64_Quivera.aex
# Types, identifiers and languages (2070, the manifest 1033); RCDATA 300 and 400 equal to
# the two plug-in builds byte for byte; the icon's images; the manifest; the side picture
# and the licence agreement in read-only data.
set -euo pipefail
installer=$1 win32=$2 win64=$3
resources=$(cd "$(dirname "$0")/../../../installer/resources" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A 32-bit (i386) Windows GUI program.
python3 - "$installer" <<'PY' || fail "not a 32-bit Windows GUI program"
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
machine = struct.unpack_from("<H", data, pe + 4)[0]
magic, = struct.unpack_from("<H", data, pe + 24)
subsystem, = struct.unpack_from("<H", data, pe + 24 + 68)
sys.exit(0 if data[pe:pe + 4] == b"PE\0\0" and machine == 0x14C and magic == 0x10B
         and subsystem == 2 else 1)
PY

# Every resource, with its type, identifier and language, and nothing else.
wrestool -l "$installer" | sed -E 's/ \[.*//' | sort >"$scratch/listed"
sort >"$scratch/expected" <<'LIST'
--type=3 --name=1 --language=2070
--type=3 --name=2 --language=2070
--type=3 --name=3 --language=2070
--type=3 --name=4 --language=2070
--type=3 --name=5 --language=2070
--type=10 --name=300 --language=2070
--type=10 --name=400 --language=2070
--type=14 --name=101 --language=2070
--type=24 --name=1 --language=1033
LIST
diff -u "$scratch/expected" "$scratch/listed" || fail "unexpected resource list"

# Both plug-in builds, byte for byte.
wrestool -x --raw --type=10 --name=300 "$installer" >"$scratch/300"
wrestool -x --raw --type=10 --name=400 "$installer" >"$scratch/400"
cmp "$scratch/300" "$win32" || fail "RCDATA 300 is not the 32-bit build"
cmp "$scratch/400" "$win64" || fail "RCDATA 400 is not the 64-bit build"
cmp -s "$win32" "$win64" && fail "the two builds are the same file"

# The icon group: 256, 128, 48 and 32 pixels at 24 bits, 16 pixels at 8 bits.
wrestool -x --type=14 --name=101 "$installer" >"$scratch/icon.ico"
icotool -l "$scratch/icon.ico" | sed -E 's/.*--width=([0-9]+) --height=([0-9]+) --bit-depth=([0-9]+).*/\1x\2x\3/' \
  >"$scratch/icons"
printf '%s\n' 256x256x24 128x128x24 48x48x24 32x32x24 16x16x8 | diff -u - "$scratch/icons" ||
  fail "unexpected icon images"

# The manifest.
wrestool -x --raw --type=24 --name=1 "$installer" >"$scratch/manifest"
for expected in 'level="asInvoker"' 'uiAccess="false"' 'name="Orvalen.QuiveraInstaller"' \
                'version="1.0.0.0"' 'processorArchitecture="X86"' \
                '<description>Nimbrel for After Effects Installer.</description>' \
                '{e2011457-1546-43c5-a5fe-008deee3d3f0}' '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'; do
  grep -qF "$expected" "$scratch/manifest" || fail "manifest lacks $expected"
done

python3 - "$installer" "$resources" <<'PY'
import struct, sys
program = open(sys.argv[1], "rb").read()
folder = sys.argv[2]

def fail(message):
    sys.exit("FAIL: " + message)

# The side picture: a 160 x 310 PNG, 8 bits per channel RGB, in the program's data.
picture = open(folder + "/side_picture.png", "rb").read()
width, height, depth, colour = struct.unpack(">IIBB", picture[16:26])
if picture[12:16] != b"IHDR" or (width, height, depth, colour) != (160, 310, 8, 2):
    fail("side picture is %dx%d, depth %d, colour type %d" % (width, height, depth, colour))
if picture not in program:
    fail("the side picture is not embedded")

# The licence agreement: our RTF, embedded as one null-terminated string.
licence = open(folder + "/licence.rtf", "rb").read()
if licence + b"\0" not in program:
    fail("the licence agreement is not embedded with its terminator")
text = licence.decode("cp1252")
for part in (r"{\rtf1\ansi\ansicpg1252", r"\deflang2070", " Arial;", " Calibri;", " Symbol;",
             r"\red0\green0\blue0;", r"\red0\green0\blue255;", r"\b\ul", r"\qj"):
    if part not in text:
        fail("the licence lacks " + part)
for n in range(1, 14):
    if (r"\b\fs20 %d. " % n) not in text:
        fail("the licence lacks section %d" % n)
import re
sizes = {int(s) for s in re.findall(r"\\fs(\d+)", text)}
if not sizes or min(sizes) < 18 or max(sizes) > 24:
    fail("font sizes outside 9 to 12 points: %s" % sorted(sizes))
PY

echo "resources are as expected"
