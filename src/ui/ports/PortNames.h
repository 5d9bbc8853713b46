// How the MIDI ports panel writes a device's name in its lists, menu and captions.
#pragma once

#include <juce_core/juce_core.h>

namespace qarn::device
{
    /** The name as the device gives it, or "(no name)" for one that is empty or blank, which a list
        or menu could not show. */
    inline juce::String portDisplayName (const juce::String& name)
    {
        return name.trim().isEmpty() ? juce::String ("(no name)") : name;
    }
}
