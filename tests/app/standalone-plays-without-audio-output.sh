#!/usr/bin/env bash
# Starts the standalone program on a machine without audio output (standalone-session.sh takes
# ALSA's devices and any JACK server away), expects the line that says so across the top of the
# window, clicks a note into the piano roll, presses Space and expects the play position to move:
# the step header lights one step, then another. The program runs on its silent device, so the
# pattern plays without a sound card. It then ends by its close key.
#
# The waits, the clicks made again and the points sampled are those of standalone-session.sh.
set -u
program="$1"
seconds="${2:-275}"   # the seconds the whole test may take

source "$(dirname "$0")/standalone-session.sh"

# The step header's samples, one editor point per step: 8 px right of the step's left edge,
# 17 + 80 + 62.875 k + 8, clear of the step's number.
headerPoints=()
for k in $(seq 0 15); do
    headerPoints+=("$(awk -v k="$k" 'BEGIN { printf "%d", 17 + 80 + 62.875 * k + 8 + 0.5 }')" "$headerY")
done

# Prints the number of the lit step (1-16) from one capture, or 0 when none is lit.
lit_step() {
    local colours k=1
    colours=$(sample "${headerPoints[@]}")
    for colour in $colours; do
        near "$colour" "$headerLit" && { echo "$k"; return; }
        k=$((k + 1))
    done
    echo 0
}

# Polls for at most the given seconds until a step is lit; leaves it in "step".
wait_for_lit_step() {
    local deadline=$(deadline_in $1)
    while :; do
        step=$(lit_step)
        [ "$step" -ne 0 ] && return 0
        [ "$EPOCHSECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# Presses Space with the pointer resting on the window's margin, where no tooltip opens, until a
# step is lit; a press is made again only while none is.
start_playing() {
    local deadline=$(deadline_in 60)
    while :; do
        xdotool windowfocus --sync "$window" 2>/dev/null
        xdotool mousemove --sync "$((editorX + 4))" "$((editorY + 300))" key space
        wait_for_lit_step "$retry" && return 0
        [ "$EPOCHSECONDS" -lt "$deadline" ] || return 1
        echo "no step lit $retry s after Space: pressing it again"
    done
}

start
place_note || fail "the click placed no note on step 3 (screen: $seen)"
start_playing || fail "Space lit no step within 60 s"
first=$step

# At the default 120 beats per minute a step lasts 125 ms: another one is lit within moments.
deadline=$(deadline_in 30)
while :; do
    step=$(lit_step)
    [ "$step" -ne 0 ] && [ "$step" -ne "$first" ] && break
    [ "$EPOCHSECONDS" -lt "$deadline" ] || fail "the play position stayed on step $first for 30 s"
    sleep 0.2
done
echo "without audio output the pattern plays: step $first, then step $step"

close_window
finish "the close key"
