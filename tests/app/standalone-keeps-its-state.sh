#!/usr/bin/env bash
# Starts the standalone program in a private home that holds the standalone settings file of an
# earlier version (with a marker key), clicks into the editor as a person would, and ends the
# program in one of four ways: the window's close key, SIGINT, SIGTERM, or SIGTERM while the
# options menu is open (a quit request that must first dismiss the menu). Each way must leave
# "Standalone.settings" in the settings folder holding the processor's state ("filterState") and
# the marker moved along with the file.
set -u
program="$1"
how="$2"   # close, int, term or menu

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 2560x1920x24" "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"

legacy="$XDG_CONFIG_HOME/Vantorel/Vantorel.settings"
settings="$XDG_CONFIG_HOME/Kalvex/Vantorel/Standalone.settings"
mkdir -p "$(dirname "$legacy")"
cat > "$legacy" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="qarnMarker" val="kept from the earlier version"/>
</PROPERTIES>
XML

fail() { echo "$1"; cat "$home/out.log" 2>/dev/null; [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null; exit 1; }

"$program" > "$home/out.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
    window=$(xdotool search --name '^Vantorel$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable' && break
    window=""
    sleep 0.2
done
[ -n "$window" ] || fail "no window named Vantorel appeared"

# The editor lies inside JUCE's own title bar (26 px) and resizable border (4 px).
eval "$(xdotool getwindowgeometry --shell "$window")"
editorX=$((X + 4))
editorY=$((Y + 4 + 26))
xdotool mousemove --sync "$((editorX + 254))" "$((editorY + 566))" click 1
sleep 0.5

case "$how" in
    close)
        # The close key is the rightmost of the title bar's keys.
        xdotool mousemove --sync "$((X + WIDTH - 4 - 12))" "$((Y + 4 + 13))" click 1 ;;
    int) kill -INT "$pid" ;;
    term) kill -TERM "$pid" ;;
    menu)
        # The options key at the right of the editor's title row.
        xdotool mousemove --sync "$((editorX + 1068))" "$((editorY + 24))" click 1
        sleep 0.5
        kill -TERM "$pid" ;;
    *) fail "unknown way to end: $how" ;;
esac

for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not quit within 10 s ($how)"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "the program exited with $rc ($how)"

[ -f "$settings" ] || fail "no $settings after quitting"
grep -q 'name="filterState"' "$settings" || fail "Standalone.settings holds no filterState ($how)"
grep -q 'name="qarnMarker"' "$settings" || fail "the earlier version's settings were not moved along ($how)"
[ -e "$legacy" ] && fail "the earlier version's file is still in its old place"
echo "state kept after $how"
