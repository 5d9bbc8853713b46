#!/usr/bin/env bash
# The standalone program is built with JACK beside ALSA, yet needs neither JACK's library nor a
# JACK server: it links no libjack (JUCE loads the library when it looks for JACK devices), and
# started where no JACK server answers (standalone-session.sh names one that none has) it opens its
# window on the silent device, with the line that says so, and ends by its close key.
set -u
program="$1"
seconds="${2:-275}"   # the seconds the whole test may take

source "$(dirname "$0")/standalone-session.sh"

if ldd "$program" | grep -q 'libjack'; then
    fail "the program links libjack, so it would not start on a machine without JACK"
fi

start
echo "without a JACK server the window opens on the silent device"
close_window
finish "the close key"
