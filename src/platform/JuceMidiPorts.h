// The machine's MIDI devices through JUCE.
#pragma once

#include "platform/MidiPorts.h"

namespace qarn::platform
{
    // Both open methods return null for an empty identifier or a device JUCE cannot open, so
    // callers test the pointer. Identifiers come from the two lists.
    class JuceMidiPorts final : public MidiPorts
    {
    public:
        juce::Array<juce::MidiDeviceInfo> availableInputs() override;
        juce::Array<juce::MidiDeviceInfo> availableOutputs() override;
        std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
        std::unique_ptr<Output> openOutput (const juce::String& identifier) override;
    };
}
