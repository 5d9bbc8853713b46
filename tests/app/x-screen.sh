# Sourced by the end-to-end scripts: the program's window on the X screen and the colours the
# screen shows. Needs $here (this folder, beside xwd-pixel.py), $home (a scratch folder for the
# screen dump), and fail, which says why and ends the script.

# Polls until the program (process $pid) shows a viewable window named Vantorel, at most until
# SECONDS reaches the deadline given first; the second argument is the wait in seconds, for the
# sentence. Sets $window to it.
wait_for_window() {
    local deadline=$1
    window=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
        window=$(xdotool search --name '^Vantorel$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable' && return 0
        window=""
        sleep 0.2
    done
    fail "no window named Vantorel appeared within $2 s"
}

# Prints the screen's colours at the given screen points ("X,Y") as "rrggbb" words on one line,
# or "none" for each when no capture could be read (the reader says why on stderr).
screen_colours() {
    local colours
    if xwd -root -silent > "$home/screen.xwd" &&
        colours=$(python3 "$here/xwd-pixel.py" "$home/screen.xwd" "$@"); then
        echo $colours
    else
        local none=() point
        for point in "$@"; do none+=(none); done
        echo "${none[*]}"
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
