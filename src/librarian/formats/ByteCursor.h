// A read position in a file's bytes for the binary format readers: every read checks what is
// left before it touches a byte, and a read that does not fit moves nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace qarn
{
    class ByteCursor
    {
    public:
        /** The bytes must outlive the cursor. */
        explicit ByteCursor (const std::vector<std::uint8_t>& source) noexcept
            : bytes (source) {}

        std::size_t position() const noexcept { return at; }
        std::size_t left() const noexcept { return bytes.size() - at; }

        /** True when the next four bytes are the four characters. */
        bool tagFollows (const char* tag) const noexcept
        {
            return left() >= 4 && std::memcmp (bytes.data() + at, tag, 4) == 0;
        }

        std::optional<std::uint32_t> readU32LittleEndian() noexcept { return readU32 (false); }
        std::optional<std::uint32_t> readU32BigEndian() noexcept { return readU32 (true); }

        /** The next count bytes, or nothing when fewer are left. */
        std::optional<std::vector<std::uint8_t>> readBytes (std::uint32_t count)
        {
            if (left() < count)
                return std::nullopt;
            const auto first = bytes.begin() + static_cast<std::ptrdiff_t> (at);
            at += count;
            return std::vector<std::uint8_t> (first, first + static_cast<std::ptrdiff_t> (count));
        }

        /** Moves on by count bytes, or to the end when fewer are left. */
        void skip (std::size_t count) noexcept { at += count < left() ? count : left(); }

    private:
        std::optional<std::uint32_t> readU32 (bool highestFirst) noexcept
        {
            if (left() < 4)
                return std::nullopt;
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < 4; ++i)
                value = (value << 8) | bytes[at + (highestFirst ? i : 3 - i)];
            at += 4;
            return value;
        }

        const std::vector<std::uint8_t>& bytes;
        std::size_t at = 0;
    };
}
