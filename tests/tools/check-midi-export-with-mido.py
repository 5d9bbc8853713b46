#!/usr/bin/python3
"""Reads every MIDI export case with mido, a reader independent of JUCE, and compares each
message (type, absolute tick, channel, note, velocity, meta data) with the events the case must
hold. Fails when mido is missing.
Usage: check-midi-export-with-mido.py <midi-export-cases> <folder>"""

import os
import subprocess
import sys

try:
    import mido
except ImportError:
    sys.exit("mido is missing: install Debian's python3-mido (scripts/install-deps.sh) and run with /usr/bin/python3")


def channel_message(kind, tick, channel, note, velocity):
    return f"{tick} {kind} channel {channel} note {note} velocity {velocity}"


def expected_message(line):
    fields = line.split()
    tick, data = int(fields[0]), [int(b, 16) for b in fields[1:]]
    if data[0] == 0xFF:
        return f"{tick} meta " + " ".join(f"{b:02X}" for b in data)
    kinds = {0x80: "note_off", 0x90: "note_on"}
    return channel_message(kinds[data[0] & 0xF0], tick, data[0] & 0x0F, data[1], data[2])


def read_message(tick, message):
    if message.is_meta:
        return f"{tick} meta " + " ".join(f"{b:02X}" for b in message.bytes())
    return channel_message(message.type, tick, message.channel, message.note, message.velocity)


def main():
    tool, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    subprocess.run([tool, folder], check=True)

    cases = sorted(name[:-4] for name in os.listdir(folder) if name.endswith(".mid"))
    if not cases:
        sys.exit("no cases were written")

    failures = []
    for case in cases:
        midi = mido.MidiFile(os.path.join(folder, case + ".mid"))
        if (midi.type, midi.ticks_per_beat, len(midi.tracks)) != (1, 96, 1):
            failures.append(f"{case}: type {midi.type}, {midi.ticks_per_beat} ticks per quarter, {len(midi.tracks)} tracks")
            continue

        tick = 0
        read = []
        for message in midi.tracks[0]:
            tick += message.time
            read.append(read_message(tick, message))

        with open(os.path.join(folder, case + ".events")) as f:
            expected = [expected_message(line) for line in f if line.strip()]

        if read != expected:
            failures.append(f"{case}: mido read\n  " + "\n  ".join(read) + "\nbut the case holds\n  " + "\n  ".join(expected))

    if failures:
        sys.exit("\n".join(failures))
    print(f"{len(cases)} exported files read back in mido {mido.__version__}")


main()
