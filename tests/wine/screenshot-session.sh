# Sourced by the screenshot scripts from the top of the repository: a Wine prefix and a
# virtual display of their own (build/screenshots), so running tests are not disturbed,
# torn down when the script exits.
state=build/screenshots
env=tests/wine/wine-env.sh

"$env" setup "$state"
trap '"$env" teardown "$state"' EXIT
eval "$("$env" env "$state")"
# Wine draws the caption buttons of the frames it draws itself with Marlett.
cp -f /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
