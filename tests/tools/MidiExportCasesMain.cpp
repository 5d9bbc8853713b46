// midi-export-cases <folder>: writes each MIDI export case as <name>.mid, beside <name>.events
// with the events the file must hold, one a line: the absolute tick and the bytes in hexadecimal.
#include "librarian/formats/MidiExport.h"
#include "librarian/formats/MidiExportCases.h"

#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "Usage: midi-export-cases <folder>\n";
        return 2;
    }

    const std::string folder = argv[1];
    for (const auto& c : qarn::test::midiExportCases())
    {
        const auto bytes = qarn::writeMidiFile (c.entries, c.bpm);
        std::ofstream mid (folder + "/" + c.name + ".mid", std::ios::binary);
        mid.write (static_cast<const char*> (bytes.getData()), static_cast<std::streamsize> (bytes.getSize()));

        std::ofstream events (folder + "/" + c.name + ".events");
        for (const auto& event : c.events)
        {
            events << event.tick;
            for (const auto b : event.bytes)
                events << ' ' << juce::String::toHexString (b).paddedLeft ('0', 2).toUpperCase();
            events << '\n';
        }
        if (! mid || ! events)
        {
            std::cerr << "Could not write " << c.name << " into " << folder << "\n";
            return 1;
        }
    }
    return 0;
}
