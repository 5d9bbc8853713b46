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
# Every wait polls for what it waits for against a deadline far beyond a normal run, so a loaded
# machine only makes the test slower. On a loaded machine the X server can also take a click that
# the program never sees, so a click whose effect has not shown after a while is made again: the
# first click goes only to a drawn editor, the note's click is repeated only while its cell is
# still drawn empty, the close key's while the program runs, the options key's while no menu is
# open.
set -u
program="$1"
how="$2"   # close, int, term or menu

# The window (1128 x 938 with its frame) must fit on a true-colour screen for the clicks and the
# capture; on no display, or one too small or not of 24 bits, the test brings its own.
screen_fits() {
    local info
    info=$(xwininfo -root 2>/dev/null) || return 1
    local width height depth
    width=$(awk '/Width:/ { print $2 }' <<<"$info")
    height=$(awk '/Height:/ { print $2 }' <<<"$info")
    depth=$(awk '/Depth:/ { print $2 }' <<<"$info")
    [ "${width:-0}" -ge 1200 ] && [ "${height:-0}" -ge 1000 ] && [ "${depth:-0}" -eq 24 ]
}
if [ -z "${QARN_OWN_SCREEN:-}" ] && { [ -z "${DISPLAY:-}" ] || ! screen_fits; }; then
    QARN_OWN_SCREEN=1 exec xvfb-run -a -s "-screen 0 2560x1920x24" "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
. "$here/x-screen.sh"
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

# The window opens at 1120x904. The editor lies inside JUCE's own title bar (26 px) and
# resizable border (4 px). In the editor the piano roll takes (17, 360, 1086, 301): an 80 px key
# column, then 16 steps of (1086 - 80) / 16 = 62.875 px; under its 26 px step header 13 rows
# (C3 at the top down to C2) of 275 / 13 = 21.15 px. Editor point (254, 566) is roll point
# (237, 206): the middle of step 3 in the row of E2, right of the note's name; one step width to
# the right lies the middle of step 4's empty cell in the same row.
noteX=254 noteY=566
emptyX=317 emptyY=566
noteColour=f2b33d    # a note's body, neither accented nor locked
emptyColour=2a2c31   # the cells of a row of a white key

fail() {
    echo "$1"
    cat "$home/out.log" 2>/dev/null
    [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
    exit 1
}

start() {
    "$program" > "$home/out.log" 2>&1 &
    pid=$!
    wait_for_window $((SECONDS + 60)) 60
    eval "$(xdotool getwindowgeometry --shell "$window")"
    editorX=$((X + 4))
    editorY=$((Y + 4 + 26))
}

# Prints the screen's colours at two editor points as "rrggbb rrggbb", or "none none" when no
# capture could be read (the reader says why on stderr).
sample() {
    screen_colours "$((editorX + $1)),$((editorY + $2))" "$((editorX + $3)),$((editorY + $4))"
}

# A click whose effect has not shown after this many seconds is made again.
retry=10

# Polls the screen for at most the given seconds until the note's cell shows a note; leaves the
# last sample in "seen".
wait_for_note() {
    # The pointer goes to the screen's corner, outside the window, so that no hover or tooltip
    # covers the cells.
    xdotool mousemove --sync 0 0
    local deadline=$((SECONDS + $1))
    while :; do
        seen=$(sample "$noteX" "$noteY" "$emptyX" "$emptyY")
        near "${seen%% *}" "$noteColour" && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# Polls until both cells are drawn empty: the editor is on the screen and takes clicks.
wait_for_empty_cells() {
    local deadline=$((SECONDS + 60))
    while :; do
        seen=$(sample "$noteX" "$noteY" "$emptyX" "$emptyY")
        near "${seen%% *}" "$emptyColour" && near "${seen#* }" "$emptyColour" && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# Clicks the note's cell until it shows a note, while it is still drawn empty.
place_note() {
    wait_for_empty_cells || fail "the editor did not show two empty cells within 60 s (screen: $seen)"
    local deadline=$((SECONDS + 60))
    while :; do
        xdotool mousemove --sync "$((editorX + noteX))" "$((editorY + noteY))" click 1
        wait_for_note "$retry" && return 0
        [ "$SECONDS" -lt "$deadline" ] && near "${seen%% *}" "$emptyColour" || return 1
        echo "no note $retry s after the click: clicking again"
    done
}

# True when the program ends within the given seconds.
ends_within() {
    local deadline=$((SECONDS + $1))
    while kill -0 "$pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Waits for the program's end, after a quit request, and expects a clean exit.
finish() {
    ends_within 60 || fail "the program did not quit within 60 s ($1)"
    wait "$pid"
    local rc=$?
    pid=""
    [ "$rc" -eq 0 ] || fail "the program exited with $rc ($1)"
}

# Clicks the close key, the rightmost of the title bar's keys, until the program ends.
close_window() {
    local deadline=$((SECONDS + 60))
    while :; do
        xdotool mousemove --sync "$((X + WIDTH - 4 - 12))" "$((Y + 4 + 13))" click 1
        ends_within "$retry" && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 0   # finish says so
        echo "still running $retry s after the close key's click: clicking again"
    done
}

menu_is_open() {
    # JUCE shows the menu in a window of its own, named "menu".
    xdotool search --onlyvisible --name '^menu$' > /dev/null 2>&1
}

# Clicks the options key at the right of the editor's title row until its menu is open.
open_options_menu() {
    local deadline=$((SECONDS + 60))
    while :; do
        xdotool mousemove --sync "$((editorX + 1068))" "$((editorY + 24))" click 1
        local shown=$((SECONDS + retry))
        until menu_is_open; do
            [ "$SECONDS" -lt "$shown" ] || break
            sleep 0.2
        done
        menu_is_open && return 0
        [ "$SECONDS" -lt "$deadline" ] || fail "the options menu did not open within 60 s"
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
