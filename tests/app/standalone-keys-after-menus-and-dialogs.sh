#!/usr/bin/env bash
# Starts the standalone program under a window manager (openbox on a private X display) and
# checks where the keys go after menus and dialogs, as a person meets it:
# - a choice box is clicked (its list opens and is closed with Escape), then the about page is
#   opened from the options menu: Escape closes the page, and Return closes it too without
#   opening the choice box's list;
# - the audio settings dialog is opened from the window's own Options key and closed with
#   Escape: Space then starts the pattern without a click into the window first.
# The screen is read with xwd and sampled by xwd-pixel.py.
#
# Every wait polls for what it waits for against a deadline, and every deadline ends by the
# test's own end, which lies inside its CTest time-out; a loaded machine only makes the test
# slower. On a loaded machine the X server can also take a click or a key that the program never
# sees, so one whose effect has not shown after a while is made again: a click while the menu or
# dialog it opens has not appeared, a key while what it closes or starts has not changed. A key
# that went to the wrong place shows at once (the page stays, a list opens, the pattern stays
# stopped) and repeating it does not make it go to the right one.
set -u
program="$1"
seconds="${2:-275}"   # the seconds the whole test may take
window_manager=openbox

source "$(dirname "$0")/standalone-session.sh"

start
windowX=$X windowY=$Y   # the window's place; reading a menu's geometry below sets X and Y anew

# Editor points (the window opens at 1120 x 904, with the line on the missing audio output across
# its top 24 px): the margin left of the pattern editor, in the panel colour, or under the about
# page's veil (black at 35 % over it); the middle of the transport's play key, lit orange while the
# pattern plays; the tools' root box; the options key.
marginX=6 marginY=400
panelColour=c3c5c7
veiledColour=7f8081
playX=20 playY=214
litColour=ff5424
rootBoxX=958 rootBoxY=834
optionsX=1068 optionsY=48

menu_is_open() {
    # JUCE shows a popup menu in a window of its own, named "menu".
    xdotool search --onlyvisible --name '^menu$' > /dev/null 2>&1
}

dialog_is_open() {
    xdotool search --onlyvisible --name '^Audio/MIDI Settings$' > /dev/null 2>&1
}

# Polls for at most the given seconds until the command holds.
wait_until() {
    local seconds=$1 deadline
    shift
    deadline=$(deadline_in "$seconds")
    until "$@"; do
        [ "$EPOCHSECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

not() { ! "$@"; }

# Clicks a screen point until the command holds (a menu or a dialog has opened).
click_until() {
    local x=$1 y=$2 what=$3 deadline
    shift 3
    deadline=$(deadline_in 60)
    while :; do
        xdotool mousemove --sync "$x" "$y" click 1
        wait_until "$retry" "$@" && return 0
        [ "$EPOCHSECONDS" -lt "$deadline" ] || fail "$what did not open within 60 s"
        echo "nothing opened $retry s after the click ($what): clicking again"
    done
}

# Presses a key until the command holds; false when it never did.
key_until() {
    local key=$1 deadline
    shift
    deadline=$(deadline_in 60)
    while :; do
        xdotool key "$key"
        wait_until "$retry" "$@" && return 0
        [ "$EPOCHSECONDS" -lt "$deadline" ] || return 1
        echo "no effect $retry s after $key: pressing it again"
    done
}

page_is_shown() { seen=$(sample "$marginX" "$marginY"); near "$seen" "$veiledColour"; }
page_is_gone() { seen=$(sample "$marginX" "$marginY"); near "$seen" "$panelColour"; }
pattern_plays() { seen=$(sample "$playX" "$playY"); near "$seen" "$litColour"; }

# Clicks an item of the open menu, given from the menu's top left, until the command holds; the
# menu is opened again when it closed without it. A menu takes no click in the first moments
# after it opened, so the pointer rests on the item a little before the first click.
choose_from_menu() {
    local dx=$1 dy=$2 what=$3 deadline
    shift 3
    deadline=$(deadline_in 60)
    while :; do
        eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^menu$' | head -n 1)")"
        xdotool mousemove --sync "$((X + dx))" "$((Y + dy))"
        sleep 0.5
        xdotool click 1
        wait_until "$retry" "$@" && return 0
        [ "$EPOCHSECONDS" -lt "$deadline" ] || fail "$what did not open within 60 s (screen: ${seen:-})"
        echo "nothing opened $retry s after the menu's item ($what): clicking again"
        menu_is_open || "$reopen"
    done
}

open_options_menu() {
    click_until "$((editorX + optionsX))" "$((editorY + optionsY))" "the options menu" menu_is_open
}

open_window_menu() {
    click_until "$((windowX + 30))" "$((windowY + 14))" "the window's Options menu" menu_is_open
}

# The about page from the options menu: its first item, "About Vantorel...", under the menu's
# section header.
open_about_from_menu() {
    reopen=open_options_menu
    open_options_menu
    choose_from_menu 70 46 "the about page" page_is_shown
}

wait_for_colour "$marginX" "$marginY" "$panelColour" 60 || fail "the editor was not drawn within 60 s (screen: $seen)"

# A choice box clicked earlier: its list opens, Escape closes it.
click_until "$((editorX + rootBoxX))" "$((editorY + rootBoxY))" "the root box's list" menu_is_open
key_until Escape not menu_is_open || fail "Escape did not close the root box's list"

open_about_from_menu
key_until Escape page_is_gone || fail "Escape did not close the about page opened from the options menu (screen: $seen)"
echo "Escape closed the about page opened from the options menu"

open_about_from_menu
xdotool key Return
if ! wait_until "$retry" page_is_gone; then
    menu_is_open && fail "Return on the about page opened the root box's list"
    key_until Return page_is_gone || fail "Return did not close the about page (screen: $seen)"
fi
menu_is_open && fail "Return on the about page opened the root box's list"
echo "Return closed the about page and opened no list"

# The window's own Options key, its first item, "Audio/MIDI Settings...".
reopen=open_window_menu
open_window_menu
choose_from_menu 60 12 "the audio settings dialog" dialog_is_open
key_until Escape not dialog_is_open || fail "Escape did not close the audio settings dialog"
pattern_plays && fail "the pattern played before Space"
key_until space pattern_plays || fail "Space after the audio settings dialog did not reach the editor (play key: $seen)"
echo "Space reached the editor after the audio settings dialog"

kill -INT "$pid"
finish "SIGINT"
echo "the keys reach the pages and the editor after menus and dialogs"
