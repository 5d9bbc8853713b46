// The mapping table's cells, one atomic word each.
#include "realtime/MappingTable.h"

#include <cstring>

namespace qarn
{
    // Packs a cell's code and value into one 64-bit word, so a relaxed load or store moves both
    // together; nothing here orders one cell against another.
    MappingTable::MappingTable() noexcept
    {
        // An all-zero word would unpack to code 0, which counts as mapped, so every cell needs the
        // empty code -1.
        clear();
    }

    std::uint64_t MappingTable::pack (Cell value) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &value.fixedValue, sizeof (bits));
        // Code 10 with value 0.0 packs to 0x0000000A00000000: code in the high half, float bits in
        // the low.
        return (static_cast<std::uint64_t> (static_cast<std::uint32_t> (value.code)) << 32) | bits;
    }

    MappingTable::Cell MappingTable::unpack (std::uint64_t word) noexcept
    {
        Cell value;
        value.code = static_cast<std::int32_t> (static_cast<std::uint32_t> (word >> 32));
        const auto bits = static_cast<std::uint32_t> (word & 0xffffffffu);
        std::memcpy (&value.fixedValue, &bits, sizeof (bits));
        return value;
    }

    MappingTable::Cell MappingTable::cell (int channel, int controller) const noexcept
    {
        if (channel < 1 || channel > channels || controller < 0 || controller >= controllers)
            return {};
        // Channels count from 1: channel 2, controller 7 gives 1 * 128 + 7 = 135.
        const auto index = static_cast<std::size_t> ((channel - 1) * controllers + controller);
        return unpack (cells[index].load (std::memory_order_relaxed));
    }

    void MappingTable::store (int channel, int controller, Cell value) noexcept
    {
        if (channel < 1 || channel > channels || controller < 0 || controller >= controllers)
            return;
        const auto index = static_cast<std::size_t> ((channel - 1) * controllers + controller);
        cells[index].store (pack (value), std::memory_order_relaxed);
    }

    void MappingTable::clear() noexcept
    {
        // Cells empty one by one, so a concurrent lookup can still find an old mapping.
        for (auto& c : cells)
            c.store (pack ({}), std::memory_order_relaxed);
    }
}
