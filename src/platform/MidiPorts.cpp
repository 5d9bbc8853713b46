// Which MIDI ports are in use.
#include "platform/MidiPorts.h"

#include "platform/JuceMidiPorts.h"

#include <atomic>

namespace qarn::platform
{
    namespace
    {
        std::atomic<MidiPorts*> replacement { nullptr };
    }

    MidiPorts& MidiPorts::active()
    {
        if (auto* ports = replacement.load (std::memory_order_acquire))
            return *ports;

        static JuceMidiPorts machinePorts;
        return machinePorts;
    }

    MidiPorts::ScopedUse::ScopedUse (MidiPorts& ports)
        : previous (replacement.exchange (&ports, std::memory_order_acq_rel))
    {
    }

    MidiPorts::ScopedUse::~ScopedUse()
    {
        replacement.store (previous, std::memory_order_release);
    }
}
