// The audio thread's lookup of mapped parameters by MIDI channel and controller, published
// cell by cell from the message thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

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
}
