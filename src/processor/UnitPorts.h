// Telling the TD-3-MO's MIDI ports apart from the others by their names.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace qarn
{
    /** The name in lower case with every blank, dash and underscore removed: "TD_3 MO 2" gives
        "td3mo2". */
    [[nodiscard]] juce::String normalisedPortName (const juce::String& name);

    /** Whether the normalised name contains "td3mo". */
    [[nodiscard]] bool looksLikeTd3mo (const juce::String& name);

    inline constexpr int noTd3moPort = -1;
    inline constexpr int severalTd3moPorts = -2;

    /** The index of the only port that looks like a TD-3-MO, noTd3moPort when none does, or
        severalTd3moPorts when more than one does (the search stops at the second). */
    [[nodiscard]] int findTd3moPort (const juce::Array<juce::MidiDeviceInfo>& ports);
}
