#!/usr/bin/env bash
# Starts the standalone program in a private home that holds the standalone settings file of an
# earlier version (with a marker key), clicks a note into the piano roll as a person would, and
# ends the program in one of four ways: the window's close key, SIGINT, SIGTERM, or SIGTERM while
# the options menu is open (a quit request that must first dismiss the menu). Each way must leave
# "Standalone.settings" in the settings folder holding the processor's state ("filterState") and
# the marker moved along with the file, and a second start in the same home must show the note
# again: a screen capture sampled in the note's cell and, as the control, in the empty cell of
# the next step.
#
# The waits, the clicks made again and the points sampled are those of standalone-session.sh.
set -u
program="$1"
how="$2"   # close, int, term or menu
seconds="${3:-275}"   # the seconds the whole test may take

source "$(dirname "$0")/standalone-session.sh"

legacy="$XDG_CONFIG_HOME/Vantorel/Vantorel.settings"
settings="$XDG_CONFIG_HOME/Kalvex/Vantorel/Standalone.settings"
mkdir -p "$(dirname "$legacy")"
cat > "$legacy" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="qarnMarker" val="kept from the earlier version"/>
</PROPERTIES>
XML

menu_is_open() {
    # JUCE shows the menu in a window of its own, named "menu".
    xdotool search --onlyvisible --name '^menu$' > /dev/null 2>&1
}

# Clicks the options key at the right of the editor's title row, under the line on the missing
# audio output, until its menu is open.
open_options_menu() {
    local deadline=$(deadline_in 60)
    while :; do
        xdotool mousemove --sync "$((editorX + 1068))" "$((editorY + 24 + 24))" click 1
        local shown=$(deadline_in retry)
        until menu_is_open; do
            [ "$EPOCHSECONDS" -lt "$shown" ] || break
            sleep 0.2
        done
        menu_is_open && return 0
        [ "$EPOCHSECONDS" -lt "$deadline" ] || fail "the options menu did not open within 60 s"
        echo "no menu $retry s after the options key's click: clicking again"
    done
}

start
place_note || fail "the click placed no note on step 3 (screen: $seen)"

case "$how" in
    close) close_window ;;
    int) kill -INT "$pid" ;;
    term) kill -TERM "$pid" ;;
    menu)
        open_options_menu
        kill -TERM "$pid" ;;
    *) fail "unknown way to end: $how" ;;
esac
finish "$how"

[ -f "$settings" ] || fail "no $settings after quitting"
grep -q 'name="filterState"' "$settings" || fail "Standalone.settings holds no filterState ($how)"
grep -q 'name="qarnMarker"' "$settings" || fail "the earlier version's settings were not moved along ($how)"
[ -e "$legacy" ] && fail "the earlier version's file is still in its old place"

start
wait_for_note 30 || fail "a second start shows no note on step 3 ($how; screen: $seen)"
near "${seen#* }" "$emptyColour" || fail "the empty cell of step 4 is not drawn empty ($how; screen: $seen)"
echo "state kept after $how; a second start shows the note: $seen"
close_window
finish "the second start"
