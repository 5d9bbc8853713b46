// The machine's MIDI ports.
#include "platform/MidiPorts.h"

#include "platform/JuceMidiPorts.h"

namespace qarn::platform
{
    // Builds the JUCE-backed ports on the first call; later calls return the same object.
    MidiPorts& MidiPorts::machine()
    {
        static JuceMidiPorts machinePorts;
        return machinePorts;
    }
}
