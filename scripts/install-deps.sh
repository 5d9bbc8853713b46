#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need. python3-mido is
# the second MIDI file reader that the export test compares with, run by Debian's /usr/bin/python3;
# clang with libclang-rt-14-dev (libFuzzer and the sanitizer runtimes) builds the fuzz targets;
# xdotool clicks the standalone program's window in the end-to-end tests, and x11-apps' xwd
# captures its screen there so the tests can sample what the window shows; openbox is the window
# manager the focus test runs the program under; libjack-jackd2-dev gives the JACK headers (the
# program loads the library itself when it runs, so no JACK is needed then).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
    build-essential cmake ninja-build pkg-config ccache clang-format clang libclang-rt-14-dev \
    juce-modules-source juce-tools \
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev \
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libxcursor-dev \
    libpng-dev libjpeg-dev zlib1g-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb xauth x11-utils x11-apps xdotool openbox fonts-inter \
    python3-mido
