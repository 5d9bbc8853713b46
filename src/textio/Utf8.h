// Where whole UTF-8 sequences end: the one check the XML screen and the quoting of file bytes
// share.
#pragma once

#include <cstddef>

namespace qarn
{
    /** Whether a sequence that encodes half of a UTF-16 surrogate pair (U+D800 to U+DFFF) counts
        as whole. juce::String holds unpaired UTF-16 that way and the system writes it back so,
        which stored texts therefore pass; text quoted from another program's file holds only
        real characters. */
    enum class Utf8Surrogates
    {
        pass,
        refuse
    };

    /** The length in bytes (1 to 4) of the whole, shortest-form UTF-8 sequence at the start of
        the bytes, at most U+10FFFF; 0 when none starts there: no bytes, a zero byte, a byte that
        starts no sequence, a longer form of a shorter sequence, or one cut short by the end or by
        a byte that does not continue it. Any thread; reads only the bytes given. */
    [[nodiscard]] std::size_t utf8SequenceLength (const unsigned char* bytes, std::size_t size,
                                                  Utf8Surrogates surrogates) noexcept;
}
