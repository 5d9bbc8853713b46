// The rules that keep a keyboard from being learnt by accident, the press of a controller value,
// and the mapping a learnt control change becomes. Pure logic: any thread, no lock.
#pragma once

#include "midimap/MidiMapping.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <cstdint>
#include <map>

namespace qarn
{
    /** A control change is not caught from an input that played a note-on this recently (ms). */
    inline constexpr double learnNotesQuietMs = 2000.0;
    /** A caught control change becomes a mapping once this long has passed without a note (ms). */
    inline constexpr double learnSettleMs = 200.0;

    /** With the notes rule on: the input played a note-on less than learnNotesQuietMs before now. */
    [[nodiscard]] bool notesBlockLearning (double nowMs, double lastNoteMs) noexcept;

    /** What becomes of a caught control change on a turn of the pump. */
    enum class SettleStep
    {
        waiting,   // not settled yet
        dropped,   // its input played a note-on from learnNotesQuietMs before the capture on
        complete   // learnSettleMs passed without a note: it becomes a mapping
    };

    [[nodiscard]] SettleStep settleLearnCapture (double captureMs, double lastNoteMs, double nowMs) noexcept;

    /** The mapping a learnt control change becomes: on the change's own channel (1-16), with the
        port of a mapped input; a change from the host's track or the controller input gives a
        port-less mapping that answers both. */
    [[nodiscard]] MidiMapping learntMapping (int channel, int cc, const juce::String& target, const juce::String& name,
                                             bool fromMappedInput, const juce::MidiDeviceInfo& port);

    /** The last controller value per source, channel and controller, to tell a press: a value of 64
        or more after one below 64, or after none. Each source's values are made on its first
        event. */
    class PressValues
    {
    public:
        /** Records the value and says whether it is a press. channel 1-16, cc 0-127. */
        bool update (int source, int channel, int cc, int value);

    private:
        static constexpr std::uint8_t none = 255;   // counts as a value below 64
        std::map<int, std::array<std::uint8_t, 16 * 128>> lastValues;
    };
}
