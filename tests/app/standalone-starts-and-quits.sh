#!/usr/bin/env bash
# Starts the standalone program with a private home folder, waits for its window, asks it to
# quit with an interrupt (JUCE's message loop treats SIGINT as a quit request) and expects a
# clean exit. Each wait polls against a deadline far beyond a normal run, so a loaded machine only
# makes the test slower.
set -u
program="$1"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 2560x1920x24" "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"

"$program" > "$home/out.log" 2>&1 &
pid=$!

shown=0
deadline=$((SECONDS + 60))
while [ "$SECONDS" -lt "$deadline" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the program ended before showing its window"; cat "$home/out.log"; exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '"Vantorel"'; then
        shown=1; break
    fi
    sleep 0.2
done

if [ "$shown" -ne 1 ]; then
    echo "no window named Vantorel appeared"; kill -9 "$pid"; cat "$home/out.log"; exit 1
fi

kill -INT "$pid"
deadline=$((SECONDS + 60))
while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit within 60 s"; kill -9 "$pid"; cat "$home/out.log"; exit 1
fi
wait "$pid"
rc=$?
if [ "$rc" -ne 0 ]; then
    echo "the program exited with $rc"; cat "$home/out.log"; exit 1
fi
echo "window shown, quit cleanly"
