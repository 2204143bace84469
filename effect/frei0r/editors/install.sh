#!/usr/bin/env bash
# Installs the Quivera frei0r filter where ffmpeg, melt, Kdenlive and Shotcut look for it,
# with the descriptions that give Kdenlive and Shotcut its names, units and keyframes.
#
#   ./install.sh                  for this user (no root needed)
#   sudo ./install.sh --system    for every user of this machine
#   ./install.sh --uninstall      removes what the matching install put there
#
# It copies only the files beside it (quivera.so, kdenlive/, shotcut/quivera/) and
# removes only those file names: nothing else is touched.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: install.sh [--system] [--uninstall]

Installs the Quivera frei0r filter and its Kdenlive and Shotcut descriptions.
  (no option)   for this user: ~/.frei0r-1/lib, ~/.local/share/kdenlive/effects and
                ~/.local/share/Meltytech/Shotcut/extensions/filters
  --system      for every user (needs root): /usr/local/lib/frei0r-1,
                /usr/local/share/kdenlive/effects and the filters folder of every
                Shotcut installed (/usr/share/shotcut/qml/filters for Debian's)
  --uninstall   removes the files the install (with the same --system or not) put there
EOF
}

system=0
uninstall=0
for arg in "$@"; do
    case "$arg" in
        --system) system=1 ;;
        --uninstall) uninstall=1 ;;
        -h | --help) usage; exit 0 ;;
        *) echo "install.sh: unknown option: $arg" >&2; usage >&2; exit 2 ;;
    esac
done

here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
module=quivera.so
kdenlive_file=frei0r_quivera.xml
shotcut_dir=quivera
shotcut_files=(meta.qml ui.qml)

if [ "$system" -eq 1 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "install.sh: --system installs for every user and needs root:" >&2
        echo "    sudo $0 $*" >&2
        exit 1
    fi
    frei0r_dir=/usr/local/lib/frei0r-1
    kdenlive_dir=/usr/local/share/kdenlive/effects
    # Shotcut reads its filters from share/shotcut/qml/filters beside its program: Debian's
    # folder, and that of a Shotcut found on the PATH (a build of its own in /opt, say).
    shotcut_roots=()
    for program in /usr/bin/shotcut "$(command -v shotcut 2>/dev/null || true)"; do
        [ -n "$program" ] && [ -e "$program" ] || continue
        root=$(cd -- "$(dirname -- "$(readlink -f -- "$program")")/.." && pwd)/share/shotcut/qml/filters
        if [ -d "$root" ] && [[ " ${shotcut_roots[*]-} " != *" $root "* ]]; then
            shotcut_roots+=("$root")
        fi
    done
    who="every user"
else
    if [ -z "${HOME:-}" ] || [ ! -d "$HOME" ]; then
        echo "install.sh: HOME is not set to a folder: cannot install for this user" >&2
        exit 1
    fi
    data=${XDG_DATA_HOME:-$HOME/.local/share}
    frei0r_dir=$HOME/.frei0r-1/lib
    kdenlive_dir=$data/kdenlive/effects
    # Newer Shotcut versions read extra filters here; 22.12 reads only its own folder.
    shotcut_roots=("$data/Meltytech/Shotcut/extensions/filters")
    who="$(id -un 2>/dev/null || echo this user)"
fi

say() { printf '%s\n' "$*"; }

if [ "$uninstall" -eq 1 ]; then
    removed=0
    remove() {
        if [ -e "$1" ] || [ -L "$1" ]; then
            rm -f -- "$1"
            say "removed   $1"
            removed=$((removed + 1))
        fi
    }
    remove "$frei0r_dir/$module"
    remove "$kdenlive_dir/$kdenlive_file"
    for root in "${shotcut_roots[@]}"; do
        for f in "${shotcut_files[@]}"; do remove "$root/$shotcut_dir/$f"; done
        if [ -d "$root/$shotcut_dir" ]; then
            rmdir -- "$root/$shotcut_dir" 2>/dev/null && say "removed   $root/$shotcut_dir/" ||
                say "kept      $root/$shotcut_dir/ (it holds files of someone else)"
        fi
    done
    if [ "$removed" -eq 0 ]; then say "Quivera was not installed for $who: nothing removed."; fi
    exit 0
fi

for f in "$module" "kdenlive/$kdenlive_file" "${shotcut_files[@]/#/shotcut/$shotcut_dir/}"; do
    if [ ! -f "$here/$f" ]; then
        echo "install.sh: $here/$f is missing: run this script from the frei0r folder it came in" >&2
        exit 1
    fi
done

put() {  # put SOURCE DIR: copies SOURCE into DIR (made if missing), readable by everyone
    mkdir -p -- "$2"
    install -m 0644 -- "$1" "$2/"
    say "installed $2/$(basename -- "$1")"
}

say "Quivera for frei0r hosts, for $who:"
put "$here/$module" "$frei0r_dir"
put "$here/kdenlive/$kdenlive_file" "$kdenlive_dir"
for root in "${shotcut_roots[@]}"; do
    for f in "${shotcut_files[@]}"; do put "$here/shotcut/$shotcut_dir/$f" "$root/$shotcut_dir"; done
done

say ""
say "ffmpeg and melt find the filter as frei0r.quivera; Kdenlive lists \"Quivera\" among its"
say "effects (under Misc) and Shotcut among its video filters after a restart."
if [ "$system" -eq 1 ] && [ ${#shotcut_roots[@]} -eq 0 ]; then
    say "No Shotcut is installed: run this again after installing Shotcut to give it the filter."
fi
if [ "$system" -eq 0 ] && [ "$(id -u)" -eq 0 ]; then
    say "That is for root only: --system installs for every user."
fi
if [ "$system" -eq 0 ]; then
    say "Shotcut 22.12 (Debian 12) and other versions that read filters only from their own"
    say "folder need the system-wide install: sudo $here/install.sh --system"
fi
