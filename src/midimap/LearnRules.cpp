// The learn rules, the learnt mapping and the presses of controller values.
#include "midimap/LearnRules.h"

namespace qarn
{
    bool notesBlockLearning (double nowMs, double lastNoteMs) noexcept
    {
        // The limit itself no longer blocks: after a note at 1000 ms, a change at 2999 is blocked
        // and one at 3000 is not.
        return nowMs - lastNoteMs < learnNotesQuietMs;
    }

    SettleStep settleLearnCapture (double captureMs, double lastNoteMs, double nowMs) noexcept
    {
        // A note-on shortly before the capture or at any time since: the input is a keyboard.
        if (lastNoteMs >= captureMs - learnNotesQuietMs)
            return SettleStep::dropped;
        // Reached only when no note counts against the capture, so a late turn still drops it if a
        // note came first. For a capture at 5000 ms, 5199 waits and 5200 completes.
        return nowMs - captureMs >= learnSettleMs ? SettleStep::complete : SettleStep::waiting;
    }

    MidiMapping learntMapping (int channel, int cc, const juce::String& target, const juce::String& name,
                               bool fromMappedInput, const juce::MidiDeviceInfo& port)
    {
        MidiMapping mapping;
        mapping.channel = channel;
        mapping.cc = cc;
        mapping.target = target;
        mapping.name = name;
        if (fromMappedInput)
        {
            mapping.port = port.identifier;
            mapping.portName = port.name;
        }
        return mapping;
    }

    bool PressValues::update (int source, int channel, int cc, int value)
    {
        auto [slot, made] = lastValues.try_emplace (source);
        if (made)
            slot->second.fill (none);
        // Channel 1, CC 0 is index 0; channel 16, CC 127 is 15 * 128 + 127 = 2047, the last of the
        // 2048 values.
        auto& last = slot->second[static_cast<std::size_t> ((channel - 1) * 128 + cc)];
        const auto press = (last == none || last < 64) && value >= 64;
        // The clamp keeps a stored value from ever equalling none (255).
        last = static_cast<std::uint8_t> (juce::jlimit (0, 127, value));
        return press;
    }
}
