#!/usr/bin/env bash
# One Wine prefix and one virtual display for all Windows tests of a build tree.
#
#   wine-env.sh setup STATE       create the prefix once (fonts included), start Xvfb
#   wine-env.sh teardown STATE    stop the Wine server and Xvfb
#   wine-env.sh run STATE PROGRAM [ARGS...]
#                                 run a Windows program there (also reg, wineboot, ...)
#   wine-env.sh env STATE         print the environment, for a shell: eval "$(wine-env.sh env STATE)"
#
# STATE is a folder of the build tree; nothing outside it is touched: the prefix, the
# user's home (where Wine maps the documents folder) and the display live there.
set -euo pipefail

cmd=${1:?command}; state=${2:?state folder}
mkdir -p "$state"
state=$(cd "$state" && pwd)

wine_env() {
  export WINEPREFIX="$state/prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=d;winemenubuilder.exe=d"
  export HOME="$state/home"
  mkdir -p "$HOME"
  if [ -s "$state/display" ]; then export DISPLAY=":$(cat "$state/display")"; fi
}

start_display() {
  if [ -s "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; then return; fi
  rm -f "$state/display"
  # -displayfd picks a free display number and writes it once the server is ready.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/display.tmp" >/dev/null 2>&1 &
  echo $! >"$state/xvfb.pid"
  for _ in $(seq 100); do
    [ -s "$state/display.tmp" ] && break
    sleep 0.1
  done
  tr -d '\n' <"$state/display.tmp" >"$state/display"
  [ -s "$state/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
}

install_fonts() {
  # GDI+ sees no TrueType font in a fresh prefix; give it Wine's Tahoma and DejaVu.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  # No extra-light face: GDI+'s fallback for a missing bold family would pick it.
  for f in /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
           /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf /usr/share/fonts/truetype/liberation/*.ttf; do
    case "$f" in *ExtraLight*) continue ;; esac
    if [ -f "$f" ]; then cp -f "$f" "$fonts/"; fi
  done
}

case "$cmd" in
  setup)
    start_display
    wine_env
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
      install_fonts
      # The first program of each architecture finishes setting the prefix up.
      wine cmd /c exit >/dev/null 2>&1 || true
      wine 'C:\windows\syswow64\cmd.exe' /c exit >/dev/null 2>&1 || true
    fi
    ;;
  teardown)
    wine_env
    wineserver -k 2>/dev/null || true
    if [ -s "$state/xvfb.pid" ]; then kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true; fi
    rm -f "$state/xvfb.pid" "$state/display" "$state/display.tmp"
    ;;
  run)
    shift 2
    wine_env
    program=$1; shift
    case "$program" in
      *.exe|*.EXE) exec wine "$program" "$@" ;;
      *) exec "$program" "$@" ;;
    esac
    ;;
  env)
    wine_env
    for v in WINEPREFIX WINEDEBUG WINEDLLOVERRIDES HOME DISPLAY; do
      [ -n "${!v:-}" ] && printf 'export %s=%q\n' "$v" "${!v}"
    done
    ;;
  *) echo "unknown command $cmd" >&2; exit 2 ;;
esac
