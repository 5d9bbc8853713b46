// MIDI map files: a refusal is one sentence; an accepted map, written as a map preset is, reads
// back equal, port texts included.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "midimap/MapPresetFiles.h"
#include "midimap/MidiMapTree.h"

QARN_FUZZ_TARGET (midiMapFile)
{
    using qarn::fuzz::check;

    qarn::MidiMapFile read;
    const auto given = qarn::fuzz::fileText (data, size);
    const auto error = qarn::fuzz::watched ("the map file reader", size, qarn::fuzz::xmlMemory, [&]
                                            { return qarn::readMidiMapText (given, "fuzz.vntrmap", read); });
    if (error.isNotEmpty())
    {
        qarn::fuzz::checkRefusal (error.toStdString());
        return;
    }

    const auto text = qarn::midiMapFileText (qarn::midiMapToValueTreeWithPort (read.mappings, read.port, read.portName));
    qarn::MidiMapFile again;
    const auto second = qarn::readMidiMapText (text, "fuzz.vntrmap", again);
    check (second.isEmpty(), "a written map reads again", second.toStdString() + "\n" + qarn::fuzz::shown (text));
    check (again == read, "a written map reads back equal", qarn::fuzz::shown (text));
}
