// What the MIDI ports panel's controls do: the units' ports, the routing switches, the pattern-out
// and incoming-notes settings, the controller input, "MIDI map..." and the clock's outputs.
#include "ui/device/PortsFixture.h"

namespace qarn::test
{
    class MidiPortsActions : public PortsFixture
    {
    };
}
