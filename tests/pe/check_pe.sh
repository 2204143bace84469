#!/usr/bin/env bash
# check_pe.sh [--known-dlls] OBJDUMP FILE FORMAT [EXPORT...]
# The file is a PE of the given format (pei-x86-64 or pei-i386) that imports Windows
# system DLLs only (our builds link their runtimes statically) and exports EXPORT by name.
# With --known-dlls it imports only libraries the loader always takes from the system
# folder (for a program that runs elevated from a folder others may write to).
set -euo pipefail
known_only=0
if [ "$1" = --known-dlls ]; then known_only=1; shift; fi
objdump=$1 file=$2 format=$3
shift 3

"$objdump" -f "$file" | grep -q "file format $format" || {
  echo "$file is not $format:" >&2; "$objdump" -f "$file" >&2; exit 1; }

# DLLs every Windows installation carries in its system folder.
system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
  msvcrt.dll comctl32.dll comdlg32.dll gdiplus.dll shlwapi.dll version.dll ntdll.dll "
# Known DLLs of every Windows from 7 on.
if [ $known_only = 1 ]; then
  system_dlls=" kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
  msvcrt.dll comdlg32.dll shlwapi.dll "
fi
imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "$file imports nothing?" >&2; exit 1; }
for dll in $imports; do
  case "$system_dlls" in
    *" $dll "*|*$'\n'"  $dll "*) ;;
    *) echo "$file imports $dll, which is not a Windows system DLL" >&2; exit 1 ;;
  esac
done

exports=$("$objdump" -p "$file" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')
for name in "$@"; do
  grep -qE "\] $name\$" <<<"$exports" || { echo "$file does not export $name by name" >&2; exit 1; }
done
echo "ok: $(basename "$file") ($format) imports $(echo $imports | tr '\n' ' ')"
