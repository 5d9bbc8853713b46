// The audio thread's lookup of mapped parameters by MIDI channel and controller.
#pragma once

#include "midimap/MappingTarget.h"
#include "midimap/MidiMapping.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace qarn
{
    /** How a mapped controller moves its parameter. */
    enum class MappingKind : std::int32_t
    {
        continuous = 1,   // value / 127
        tempo = 2,        // value / 127, rounded to a whole beat per minute
        toggle = 3,       // flips the switch on a press
        fixed = 4         // sets one value on a press
    };

    /** 16 channels x 128 controllers. A cell holds -1, or the parameter's index in the
        processor's parameter list x 8 + its MappingKind, with the normalised value a fixed
        mapping sets. Each cell is one 64-bit atomic word, so a lookup never pairs one cell's new
        code with its old value while the message thread rebuilds the table.

        Threads: store() and clear() on the message thread; cell() on any thread, wait-free. */
    class MappingTable
    {
    public:
        static constexpr int channels = 16;
        static constexpr int controllers = 128;

        struct Cell
        {
            std::int32_t code = -1;
            float fixedValue = 0.0f;   // normalised; 0 unless the kind is fixed

            int parameterIndex() const noexcept { return code / 8; }
            MappingKind kind() const noexcept { return static_cast<MappingKind> (code % 8); }
            bool isMapped() const noexcept { return code >= 0; }

            bool operator== (const Cell&) const noexcept = default;
        };

        MappingTable() noexcept;

        /** channel 1-16, controller 0-127; anything else reads as an empty cell. */
        [[nodiscard]] Cell cell (int channel, int controller) const noexcept;
        /** Outside the table: nothing. */
        void store (int channel, int controller, Cell value) noexcept;
        /** Every cell empty. */
        void clear() noexcept;

    private:
        static std::uint64_t pack (Cell value) noexcept;
        static Cell unpack (std::uint64_t word) noexcept;

        std::array<std::atomic<std::uint64_t>, channels * controllers> cells;
    };

    /** The kind and fixed value that a "param:" target gives its parameter: with "=" a fixed
        value (the number snapped to the parameter's range, normalised); otherwise a toggle for a
        switch, whole steps for "tempo", else continuous. */
    [[nodiscard]] MappingTable::Cell parameterMappingCell (const ParameterTarget& target,
                                                           const juce::RangedAudioParameter& parameter,
                                                           int parameterIndex);

    /** The cell for one channel and controller: the first port-less mapping that answers them
        decides alone; it maps only when its target is "param:" and names a parameter of the list
        (index = position in the list). */
    [[nodiscard]] MappingTable::Cell mappingCellFor (const std::vector<MidiMapping>& mappings, int channel, int controller,
                                                     const std::vector<juce::RangedAudioParameter*>& parameterList);

    /** The normalised value a mapped controller value gives the parameter, or none when the
        mapping acts only on a press and this is none. A press is a controller value rising
        through 64. Any thread: reads the parameter's value and range only. */
    [[nodiscard]] std::optional<float> mappedParameterValue (const juce::RangedAudioParameter& parameter, MappingKind kind,
                                                             float fixedValue, int controllerValue, bool press) noexcept;
}
