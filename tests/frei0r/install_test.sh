#!/usr/bin/env bash
# install_test.sh QUIVERA-RENDER FREI0R-DIR: the frei0r folder's install.sh, for a user
# whose home holds a space, puts the module where melt finds it without FREI0R_PATH and
# the descriptions where Kdenlive and newer Shotcut versions look; --uninstall removes
# exactly those files; --system refuses to run without root and touches nothing.
. "$(dirname "$0")/../cli/lib.sh"
dir=$2
require melt
unset FREI0R_PATH MLT_FREI0R_PLUGIN_PATH XDG_DATA_HOME

home="$scratch/a home"
mkdir -p "$home"
files=(
  ".frei0r-1/lib/quivera.so"
  ".local/share/kdenlive/effects/frei0r_quivera.xml"
  ".local/share/Meltytech/Shotcut/extensions/filters/quivera/meta.qml"
  ".local/share/Meltytech/Shotcut/extensions/filters/quivera/ui.qml"
)
sources=(quivera.so kdenlive/frei0r_quivera.xml shotcut/quivera/meta.qml shotcut/quivera/ui.qml)
installed() {  # every file in place, the same bytes as beside the script, readable by all
  for i in "${!files[@]}"; do
    cmp -s "$home/${files[$i]}" "$dir/${sources[$i]}" ||
      { echo "${files[$i]} is not installed as $dir/${sources[$i]}" >&2; exit 1; }
    [ "$(stat -c %a "$home/${files[$i]}")" = 644 ] || { echo "${files[$i]}: mode not 644" >&2; exit 1; }
  done
}

# 1. For this user: says where each file went; twice is the same as once.
HOME=$home bash "$dir/install.sh" >"$scratch/out" 2>&1 || { cat "$scratch/out" >&2; exit 1; }
for f in "${files[@]}"; do
  grep -qF "installed $home/$f" "$scratch/out" || { echo "install.sh did not say it put $f" >&2; exit 1; }
done
installed
HOME=$home bash "$dir/install.sh" >/dev/null
installed
[ "$(find "$home" -type f | wc -l)" -eq ${#files[@]} ] ||
  { echo "install.sh wrote files it does not name:" >&2; find "$home" -type f >&2; exit 1; }

# melt finds the module in the user's folder by itself (unless a system-wide copy would
# answer first, which a test cannot tell apart).
system_copy=0
for d in /usr/lib /usr/lib64 /opt/local/lib /usr/local/lib; do
  [ ! -e "$d/frei0r-1/quivera.so" ] || system_copy=1
done
if [ "$system_copy" -eq 0 ]; then
  HOME=$home melt -query filter=frei0r.quivera >"$scratch/query.yml" 2>/dev/null || true
  grep -q "identifier: frei0r.quivera" "$scratch/query.yml" ||
    { echo "melt does not find the module installed for the user" >&2; exit 1; }
fi

# XDG_DATA_HOME moves the descriptions, as it moves Kdenlive's and Shotcut's folders.
XDG_DATA_HOME="$scratch/xdg data" HOME=$home bash "$dir/install.sh" >/dev/null
[ -f "$scratch/xdg data/kdenlive/effects/frei0r_quivera.xml" ] &&
  [ -f "$scratch/xdg data/Meltytech/Shotcut/extensions/filters/quivera/ui.qml" ] ||
  { echo "install.sh ignores XDG_DATA_HOME" >&2; exit 1; }

# 2. Uninstall removes our files and nothing else: a file of someone else's in the
# Shotcut folder stays, and with it the folder.
shotcut_dir="$home/.local/share/Meltytech/Shotcut/extensions/filters/quivera"
echo mine >"$shotcut_dir/notes.txt"
echo mine >"$home/.frei0r-1/lib/other.so"
HOME=$home bash "$dir/install.sh" --uninstall >"$scratch/out" 2>&1 || { cat "$scratch/out" >&2; exit 1; }
for f in "${files[@]}"; do
  [ ! -e "$home/$f" ] || { echo "--uninstall left $f" >&2; exit 1; }
done
[ -f "$shotcut_dir/notes.txt" ] && [ -f "$home/.frei0r-1/lib/other.so" ] ||
  { echo "--uninstall removed a file that is not ours" >&2; exit 1; }
grep -qF "kept      $shotcut_dir/" "$scratch/out" || { echo "--uninstall did not say what it kept" >&2; exit 1; }
rm "$shotcut_dir/notes.txt" "$home/.frei0r-1/lib/other.so"
HOME=$home bash "$dir/install.sh" >/dev/null
HOME=$home bash "$dir/install.sh" --uninstall >/dev/null
[ ! -e "$shotcut_dir" ] || { echo "--uninstall left our empty Shotcut folder" >&2; exit 1; }
HOME=$home bash "$dir/install.sh" --uninstall >"$scratch/out"
grep -q "nothing removed" "$scratch/out" || { echo "a second --uninstall does not say so" >&2; exit 1; }

# 3. Refusals: --system without root (as nobody when the test runs as root), an unknown
# option, and a script whose files are not beside it. None writes anything.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$scratch"
fi
set +e
"${as_user[@]}" env HOME="$home" bash "$dir/install.sh" --system >"$scratch/out" 2>&1
status=$?
set -e
[ "$status" -eq 1 ] && grep -q "needs root" "$scratch/out" ||
  { echo "--system without root: exit $status" >&2; cat "$scratch/out" >&2; exit 1; }
expect_refusal() {  # expect_refusal CODE MESSAGE ARGS...
  local code=$1 message=$2; shift 2
  set +e
  HOME=$home bash "$@" >"$scratch/out" 2>&1
  local got=$?
  set -e
  [ "$got" -eq "$code" ] && grep -qF -- "$message" "$scratch/out" ||
    { echo "exit $got for: $*" >&2; cat "$scratch/out" >&2; exit 1; }
}
expect_refusal 2 "unknown option: --sytem" "$dir/install.sh" --sytem
mkdir "$scratch/alone"
cp "$dir/install.sh" "$scratch/alone/"
expect_refusal 1 "quivera.so is missing" "$scratch/alone/install.sh"
[ -z "$(find "$home" -type f)" ] || { echo "a refused install wrote files" >&2; exit 1; }
echo ok
