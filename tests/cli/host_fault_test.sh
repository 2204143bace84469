#!/usr/bin/env bash
# host_fault_test.sh PROGRAM KIND [BOXWATCH]: a host callback fails while the module runs
# global setup. The command returns 512 after the crash report (Windows: a dump and the
# "Debug" message box, which BOXWATCH answers), and the module then works as usual. KIND
# "handled" is a fault the host handles itself: nothing is reported and setup succeeds.
. "$(dirname "$0")/lib.sh"
program=$1 kind=$2 boxwatch=${3:-}

if [ -n "$boxwatch" ] && [ "$kind" != handled ]; then
  wine "$boxwatch" Debug 1 120 >"$scratch/box" &
  watcher=$!
fi
run_program "$program" --inject-host-fault "$kind" >"$scratch/out" 2>"$scratch/err"

result=512
[ "$kind" = handled ] && result=0
expect_file "$scratch/out" "global setup with $kind host fault: result $result
global setup: result 0
params setup: result 0
global setdown: result 0
"

if [ -n "${watcher:-}" ]; then
  wait "$watcher" || { echo "no crash message box appeared" >&2; exit 1; }
  grep -q "^Quivera has encountered an unrecoverable error.\$" "$scratch/box"
  dump=$(grep -E 'Quivera_v1\.0\.31-[0-9]{8}-[0-9]{6}-[0-9]+-[0-9]+\.dmp' "$scratch/box" )
  [ -n "$dump" ] || { echo "the message names no dump:" >&2; cat "$scratch/box" >&2; exit 1; }
  case "$dump" in *'\Orvalen\Error Logs\'*) ;; *) echo "dump outside the log folder: $dump" >&2; exit 1 ;; esac
  unix=$(winepath -u "$dump" 2>/dev/null)
  [ -s "$unix" ] || { echo "dump $dump was not written" >&2; exit 1; }
elif [ "$kind" = exception ]; then
  grep -q "unhandled exception: host callback failed" "$scratch/err"
fi
echo ok
