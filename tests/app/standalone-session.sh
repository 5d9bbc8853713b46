# What the end-to-end tests of the standalone program share, sourced by them: a true-colour screen
# the window fits on (with a window manager on it when the script asks for one), a private home, a
# machine without audio output, starting the program and finding its editor, sampling the screen,
# clicking a note in, and ending the program.
#
# Every wait polls for what it waits for against a deadline far beyond a normal run, so a loaded
# machine only makes a test slower; no wait runs past the seconds the test is given in all (the
# sourcing script sets "seconds", inside CTest's time-out), so a run that is too slow still ends
# with a sentence that says where it stood. On a loaded machine the X server can also take a click
# or a key that the program never sees, so one whose effect has not shown after a while is made
# again, but only while the screen still shows the state it was made in.

# The test's end is fixed once, before a screen of its own is started, and carried into the
# script run again under that screen.
if [ -z "${QARN_TEST_END:-}" ]; then
    export QARN_TEST_END=$((EPOCHSECONDS + seconds))
fi

# The deadline of a wait of at most the given seconds: never past the test's end.
deadline_in() {
    local deadline=$((EPOCHSECONDS + $1))
    [ "$deadline" -le "$QARN_TEST_END" ] || deadline=$QARN_TEST_END
    echo "$deadline"
}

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
# A script that sets window_manager (openbox) gets a display of its own, so that the other tests'
# display stays bare.
if [ -z "${QARN_OWN_SCREEN:-}" ] && { [ -n "${window_manager:-}" ] || [ -z "${DISPLAY:-}" ] || ! screen_fits; }; then
    QARN_OWN_SCREEN=1 exec xvfb-run -a -s "-screen 0 2560x1920x24" "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
wm=""
cleanup() {
    [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"

# No audio output on any machine: ALSA reads an empty configuration, so it names no device, and
# JACK looks for a server of a name none has. The program then runs on its silent device and shows
# its line across the top of the window, and every point below lies where it does with that line.
: > "$home/alsa.conf"
export ALSA_CONFIG_PATH="$home/alsa.conf" JACK_DEFAULT_SERVER="vantorel-test-no-server-$$" JACK_NO_START_SERVER=1

# The window opens at 1120x904. The editor lies inside JUCE's own title bar (26 px) and
# resizable border (4 px). The line on the missing audio output takes the editor's top 24 px
# (amber, 0xf2b33d; editor point (1110, 12) holds no text). Under it the piano roll takes
# (17, 384, 1086, 281): an 80 px key column, then 16 steps of (1086 - 80) / 16 = 62.875 px; its
# 26 px step header lights the playing step (0xd8dade from 2 to 24 px down, editor y 390 in the
# middle), and under the header 13 rows (C3 at the top down to C2) of 255 / 13 = 19.6 px. Editor
# point (254, 577) is roll point (237, 193): the middle of step 3 in the row of E2, right of the
# note's name; one step width to the right lies the middle of step 4's empty cell in the same row.
lineX=1110 lineY=12
lineColour=f2b33d
noteX=254 noteY=577
emptyX=317 emptyY=577
headerY=390
headerLit=d8dade
noteColour=f2b33d    # a note's body, neither accented nor locked
emptyColour=2a2c31   # the cells of a row of a white key

# A click or key whose effect has not shown after this many seconds is made again.
retry=10

fail() {
    if [ "$EPOCHSECONDS" -ge "$QARN_TEST_END" ]; then
        echo "$1; the test's $seconds s ran out"
    else
        echo "$1 (after $((EPOCHSECONDS - QARN_TEST_END + seconds)) s)"
    fi
    cat "$home/out.log" 2>/dev/null
    [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
    exit 1
}

# The window manager, when the script asked for one: started, and waited for until it runs.
if [ -n "${window_manager:-}" ]; then
    command -v "$window_manager" > /dev/null || fail "$window_manager is not installed (scripts/install-deps.sh installs it)"
    "$window_manager" > "$home/wm.log" 2>&1 &
    wm=$!
    deadline=$(deadline_in 60)
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        kill -0 "$wm" 2>/dev/null || fail "$window_manager ended: $(cat "$home/wm.log")"
        [ "$EPOCHSECONDS" -lt "$deadline" ] || fail "$window_manager did not start"
        sleep 0.2
    done
fi

# Starts the program and waits until its window shows the line on the missing audio output, so
# that the editor lies where the points below expect it; sets pid, window, X, Y, WIDTH, HEIGHT
# and the editor's origin on the screen.
start() {
    "$program" > "$home/out.log" 2>&1 &
    pid=$!
    window=""
    local deadline=$(deadline_in 60)
    while [ "$EPOCHSECONDS" -lt "$deadline" ]; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
        window=$(xdotool search --name '^Vantorel$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable' && break
        window=""
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window named Vantorel appeared"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    editorX=$((X + 4))
    editorY=$((Y + 4 + 26))
    wait_for_line || fail "the window shows no line on the missing audio output within 60 s (screen: $seen)"
}

# Prints the screen's colours at the editor points given as x y pairs, "rrggbb" each, separated
# by spaces, or "none" for each when no capture could be read (the reader says why on stderr).
sample() {
    local points=() colours
    while [ $# -ge 2 ]; do
        points+=("$((editorX + $1)),$((editorY + $2))")
        shift 2
    done
    if xwd -root -silent > "$home/screen.xwd" &&
        colours=$(python3 "$here/xwd-pixel.py" "$home/screen.xwd" "${points[@]}"); then
        echo $colours
    else
        local none=()
        for _ in "${points[@]}"; do none+=(none); done
        echo "${none[@]}"
    fi
}

# True when two "rrggbb" colours differ by at most 8 in every channel.
near() {
    local a=$1 b=$2 i
    [ ${#a} -eq 6 ] && [ ${#b} -eq 6 ] || return 1
    for i in 0 2 4; do
        local d=$((16#${a:i:2} - 16#${b:i:2}))
        [ "${d#-}" -le 8 ] || return 1
    done
}

# Polls for at most the given seconds until the point (x, y) shows the colour; leaves the last
# sample in "seen".
wait_for_colour() {
    local deadline
    deadline=$(deadline_in "$4")
    while :; do
        seen=$(sample "$1" "$2")
        near "$seen" "$3" && return 0
        [ "$EPOCHSECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# Polls until the line on the missing audio output shows, for at most 60 s.
wait_for_line() {
    wait_for_colour "$lineX" "$lineY" "$lineColour" 60
}

# Polls the screen for at most the given seconds until the note's cell shows a note; leaves the
# last sample in "seen".
wait_for_note() {
    # The pointer goes to the screen's corner, outside the window, so that no hover or tooltip
    # covers the cells.
    xdotool mousemove --sync 0 0
    local deadline=$(deadline_in $1)
    while :; do
        seen=$(sample "$noteX" "$noteY" "$emptyX" "$emptyY")
        near "${seen%% *}" "$noteColour" && return 0
        [ "$EPOCHSECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# Polls until both cells are drawn empty: the editor is on the screen and takes clicks.
wait_for_empty_cells() {
    local deadline=$(deadline_in 60)
    while :; do
        seen=$(sample "$noteX" "$noteY" "$emptyX" "$emptyY")
        near "${seen%% *}" "$emptyColour" && near "${seen#* }" "$emptyColour" && return 0
        [ "$EPOCHSECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# Clicks the note's cell until it shows a note, while it is still drawn empty.
place_note() {
    wait_for_empty_cells || fail "the editor did not show two empty cells within 60 s (screen: $seen)"
    local deadline=$(deadline_in 60)
    while :; do
        xdotool mousemove --sync "$((editorX + noteX))" "$((editorY + noteY))" click 1
        wait_for_note "$retry" && return 0
        [ "$EPOCHSECONDS" -lt "$deadline" ] && near "${seen%% *}" "$emptyColour" || return 1
        echo "no note $retry s after the click: clicking again"
    done
}

# True when the program ends within the given seconds.
ends_within() {
    local deadline=$(deadline_in $1)
    while kill -0 "$pid" 2>/dev/null; do
        [ "$EPOCHSECONDS" -lt "$deadline" ] || return 1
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
    local deadline=$(deadline_in 60)
    while :; do
        xdotool mousemove --sync "$((X + WIDTH - 4 - 12))" "$((Y + 4 + 13))" click 1
        ends_within "$retry" && return 0
        [ "$EPOCHSECONDS" -lt "$deadline" ] || return 0   # finish says so
        echo "still running $retry s after the close key's click: clicking again"
    done
}
