// Byte layout, encoder and decoder of the pattern dump, and the unit's message recognisers.
#include "domain/PatternDump.h"

#include "domain/PatternText.h"

#include <algorithm>

namespace qarn::domain
{
    namespace
    {
        // Offsets into the dump. Entry k's note, accent and slide sit at 12, 44 and 76 plus 2k.
        constexpr std::size_t addressAt = 8;
        constexpr std::size_t headAt = 10;
        constexpr std::size_t notesAt = 12;
        // A block of sixteen two-byte fields fills 32 bytes, so the blocks adjoin: 12 + 32 = 44,
        // 44 + 32 = 76 and 76 + 32 = 108. Moving one offset means moving those after it.
        constexpr std::size_t accentsAt = 44;
        constexpr std::size_t slidesAt = 76;
        constexpr std::size_t tripletAt = 108;
        constexpr std::size_t stepCountAt = 110;
        constexpr std::size_t tailAt = 112;
        constexpr std::size_t tieBitsAt = 114;    // steps 1-8, then steps 9-16 at 116
        constexpr std::size_t restBitsAt = 118;   // steps 1-8, then steps 9-16 at 120
        // Index of the closing F7. It has to stay patternDumpSize - 1, because the decoder reads
        // data[endAt] on the strength of its length check alone.
        constexpr std::size_t endAt = 122;

        constexpr std::uint8_t sysExStart = 0xf0;
        constexpr std::uint8_t sysExEnd = 0xf7;
        constexpr std::uint8_t dumpCommand = 0x78;
        constexpr std::uint8_t requestCommand = 0x77;

        // F0, Behringer's id 00 20 32, then the unit's 00 01 0A; byte 7 is the command.
        constexpr std::uint8_t unitPrefix[] = { sysExStart, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a };
        constexpr std::size_t makerPrefixLength = 4;
        // Counts elements as well as bytes, since the array holds single bytes. The value 7 is
        // also the index of the command byte, and is used that way by the encoder, the request
        // builder and isPatternDump.
        constexpr std::size_t unitPrefixLength = sizeof (unitPrefix);

        // The tests run in this order so that std::equal is reached only with a buffer that exists
        // and holds at least prefixLength bytes. A prefix of length 0 matches whenever the buffer
        // is not null.
        bool hasPrefix (const std::uint8_t* data, std::size_t length, const std::uint8_t* prefix, std::size_t prefixLength) noexcept
        {
            return data != nullptr && length >= prefixLength && std::equal (prefix, prefix + prefixLength, data);
        }

        // A field's name in the decoder's sentences: a fixed text, or a text and a step number.
        struct FieldLabel
        {
            // Borrowed, not owned: the text must outlive the label. The decoder passes string
            // literals.
            const char* text;
            int step = 0;

            // Called only while a refusal is being worded, so labels cost no allocation on the
            // accepting path. Step numbers start at 1, which leaves 0 free to mean no number:
            // "pitch, step " with 3 gives "pitch, step 3".
            std::string toString() const
            {
                return step > 0 ? text + std::to_string (step) : std::string (text);
            }
        };

        // Reads one field after another and keeps the first refusal; the caller checks ok()
        // where a later step depends on a value.
        class DumpReader
        {
        public:
            // Keeps the bare pointer and knows no length. The caller must have established that
            // the buffer covers each offset it will ask for.
            explicit DumpReader (const std::uint8_t* dumpBytes) noexcept
                : bytes (dumpBytes) {}

            bool ok() const noexcept { return error.empty(); }
            // Meant as the last call on a reader: it moves the sentence out, and ok() judges by
            // that same string.
            std::string takeError() { return std::move (error); }

            // Joins two bytes into one value, high nibble first: 01 08 gives 0x18, pitch 24.
            std::uint8_t nibblePair (std::size_t at, FieldLabel label)
            {
                // After a refusal nothing more is examined, which keeps the first sentence intact.
                // The 0 is a placeholder that the decoder discards along with the whole pattern.
                if (! ok())
                    return 0;

                for (auto offset : { at, at + 1 })
                {
                    if (bytes[offset] >= 0x10)
                    {
                        error = "Pattern dump: byte " + std::to_string (offset) + " (" + label.toString() + ") is " + hexByte (bytes[offset]) + "; each byte of a nibble pair must be 00-0F.";
                        return 0;
                    }
                }

                return static_cast<std::uint8_t> ((bytes[at] << 4) | bytes[at + 1]);
            }

            // Accepts exactly the two forms putFlagPair writes. Were 00 02 let through as on, it
            // would encode back as 00 01 and the round trip would no longer be exact.
            std::uint8_t flagPair (std::size_t at, FieldLabel label)
            {
                if (! ok())
                    return 0;

                if (bytes[at] != 0 || bytes[at + 1] > 1)
                {
                    error = "Pattern dump: bytes " + std::to_string (at) + "-" + std::to_string (at + 1) + " (" + label.toString() + ") are " + hexBytes (bytes + at, 2) + "; only 00 00 (off) and 00 01 (on) have been seen on the unit.";
                    return 0;
                }

                return bytes[at + 1];
            }

            // Overwrites whatever sentence is held, unlike the two readers above, so the caller
            // has to test ok() first.
            void fail (std::string sentence) { error = std::move (sentence); }

        private:
            const std::uint8_t* bytes;
            std::string error;
        };

        // The inverse of nibblePair: 0x98 becomes 09 08. Both halves stay below 0x10, so a note
        // byte with bit 7 set still travels as valid MIDI data bytes.
        void putNibblePair (std::vector<std::uint8_t>& bytes, std::size_t at, std::uint8_t value)
        {
            bytes[at] = static_cast<std::uint8_t> (value >> 4);
            bytes[at + 1] = static_cast<std::uint8_t> (value & 0x0f);
        }

        void putFlagPair (std::vector<std::uint8_t>& bytes, std::size_t at, bool on)
        {
            bytes[at] = 0;
            bytes[at + 1] = on ? 1 : 0;
        }

        void putPair (std::vector<std::uint8_t>& bytes, std::size_t at, const std::array<std::uint8_t, 2>& pair)
        {
            bytes[at] = pair[0];
            bytes[at + 1] = pair[1];
        }

        std::array<std::uint8_t, 2> pairAt (const std::uint8_t* bytes, std::size_t at) noexcept
        {
            return { bytes[at], bytes[at + 1] };
        }
    }

    EncodedPatternDump encodePatternDump (const Pattern& pattern, const CarriedDumpBytes& carried)
    {
        EncodedPatternDump result;

        if (auto problem = validatePattern (pattern); ! problem.empty())
        {
            result.error = "Not encoded: " + problem;
            return result;
        }

        // Inside a System Exclusive message a byte from 0x80 up is a status byte, and F7 would end
        // the message early. These six bytes are copied as they are, so they are tested before any
        // of them is placed.
        for (const auto* pair : { &carried.addressBytes, &carried.headBytes, &carried.tailBytes })
        {
            for (auto byte : *pair)
            {
                if (byte >= 0x80)
                {
                    result.error = "Not encoded: carried-over byte " + hexByte (byte) + " is not a MIDI data byte.";
                    return result;
                }
            }
        }

        std::vector<std::uint8_t> bytes (patternDumpSize, 0);
        std::copy (std::begin (unitPrefix), std::end (unitPrefix), bytes.begin());
        bytes[unitPrefixLength] = dumpCommand;
        putPair (bytes, addressAt, carried.addressBytes);
        putPair (bytes, headAt, carried.headBytes);
        putPair (bytes, tailAt, carried.tailBytes);

        // Bit k of each mask stands for step k + 1. The masks are gathered over the loop and split
        // into low and high bytes after it.
        std::uint16_t tieBits = 0;
        std::uint16_t restBits = 0;

        // Entries are written by storage position, with no matching of notes to steps: k selects
        // both the note fields and the tie and rest bits, just as the struct stores them.
        for (std::size_t k = 0; k < pattern.entries.size(); ++k)
        {
            const auto& entry = pattern.entries[k];
            putNibblePair (bytes, notesAt + 2 * k, entry.note);
            putFlagPair (bytes, accentsAt + 2 * k, entry.accent != 0);
            putFlagPair (bytes, slidesAt + 2 * k, entry.slide != 0);

            // The unit's tie bit is set for a step that is not tied.
            if (entry.tie == 0)
                tieBits = static_cast<std::uint16_t> (tieBits | (1u << k));
            // Not inverted, unlike the tie bit. Sixteen plain notes therefore give tieBits 0xffff
            // and restBits 0, which is 0F 0F 0F 0F at 114-117 and zeros at 118-121.
            if (entry.rest != 0)
                restBits = static_cast<std::uint16_t> (restBits | (1u << k));
        }

        putFlagPair (bytes, tripletAt, pattern.triplet);
        putNibblePair (bytes, stepCountAt, static_cast<std::uint8_t> (pattern.stepCount & 0xff));
        // The byte for steps 1-8 goes first, though within a byte the high nibble leads. If step
        // 10 alone rests, restBits is 0x0200: bytes 118-119 are 00 00 and bytes 120-121 are 00 02.
        putNibblePair (bytes, tieBitsAt, static_cast<std::uint8_t> (tieBits & 0xff));
        putNibblePair (bytes, tieBitsAt + 2, static_cast<std::uint8_t> (tieBits >> 8));
        putNibblePair (bytes, restBitsAt, static_cast<std::uint8_t> (restBits & 0xff));
        putNibblePair (bytes, restBitsAt + 2, static_cast<std::uint8_t> (restBits >> 8));
        bytes[endAt] = sysExEnd;

        result.bytes = std::move (bytes);
        return result;
    }

    DecodedPatternDump decodePatternDump (const std::uint8_t* data, std::size_t length)
    {
        DecodedPatternDump result;

        // The exact length is settled first because every later read uses a fixed offset below
        // 123.
        if (data == nullptr || length != patternDumpSize)
        {
            result.error = "Pattern dump: expected " + std::to_string (patternDumpSize) + " bytes, got " + std::to_string (data == nullptr ? 0 : length) + ".";
            return result;
        }

        if (! isPatternDump (data, length))
        {
            result.error = "Pattern dump: does not start F0 00 20 32 00 01 0A 78 (starts " + hexBytes (data, 8) + ").";
            return result;
        }

        if (data[endAt] != sysExEnd)
        {
            result.error = "Pattern dump: last byte is " + hexByte (data[endAt]) + ", expected F7.";
            return result;
        }

        // Skips F0 at the front and stops before F7, the two bytes that must be 0x80 or more. The
        // scan also covers the six carried bytes, which the reader below does not look at but the
        // encoder would refuse.
        for (std::size_t offset = 1; offset < endAt; ++offset)
        {
            if (data[offset] >= 0x80)
            {
                result.error = "Pattern dump: byte " + std::to_string (offset) + " is " + hexByte (data[offset]) + ", which is not a MIDI data byte.";
                return result;
            }
        }

        DumpReader reader (data);
        Pattern pattern;

        // The loop needs no early exit: once the reader has refused a field, the remaining calls
        // return 0 without reading.
        for (std::size_t k = 0; k < pattern.entries.size(); ++k)
        {
            const auto step = static_cast<int> (k) + 1;
            auto& entry = pattern.entries[k];
            entry.note = reader.nibblePair (notesAt + 2 * k, { "pitch, step ", step });
            entry.accent = reader.flagPair (accentsAt + 2 * k, { "accent, step ", step });
            entry.slide = reader.flagPair (slidesAt + 2 * k, { "slide, step ", step });
        }

        pattern.triplet = reader.flagPair (tripletAt, { "triplet" }) != 0;

        const auto stepCount = reader.nibblePair (stepCountAt, { "step count" });
        // The ok() test matters here. After an earlier refusal stepCount is the placeholder 0, and
        // without the test this sentence would replace the one that names the real problem.
        if (reader.ok() && (stepCount == 0 || stepCount > 16))
            reader.fail ("Pattern dump: step count (bytes 110-111) is " + std::to_string (stepCount) + "; expected 1 to 16.");
        pattern.stepCount = stepCount;

        const auto tieLow = reader.nibblePair (tieBitsAt, { "tie, steps 1-8" });
        const auto tieHigh = reader.nibblePair (tieBitsAt + 2, { "tie, steps 9-16" });
        const auto restLow = reader.nibblePair (restBitsAt, { "rest, steps 1-8" });
        const auto restHigh = reader.nibblePair (restBitsAt + 2, { "rest, steps 9-16" });

        // One check serves all the reads above. Past this point every field has been accepted, so
        // the masks can be unpacked without further tests.
        if (! reader.ok())
        {
            result.error = reader.takeError();
            return result;
        }

        // The high byte returns to bits 8-15: restHigh 0x02 gives 0x0200, which is step 10.
        const auto tieBits = static_cast<unsigned> (tieLow | (tieHigh << 8));
        const auto restBits = static_cast<unsigned> (restLow | (restHigh << 8));

        for (std::size_t i = 0; i < pattern.entries.size(); ++i)
        {
            // Undoes the encoder's inversion: a set bit means tie 0, a clear bit tie 1.
            pattern.entries[i].tie = ((tieBits >> i) & 1u) != 0 ? 0 : 1;
            pattern.entries[i].rest = static_cast<std::uint8_t> ((restBits >> i) & 1u);
        }

        CarriedDumpBytes carried;
        carried.addressBytes = pairAt (data, addressAt);
        carried.headBytes = pairAt (data, headAt);
        carried.tailBytes = pairAt (data, tailAt);

        result.value = DecodedPatternDump::Value { pattern, carried };
        return result;
    }

    std::optional<std::vector<std::uint8_t>> patternDumpRequest (std::int32_t group, std::int32_t pattern)
    {
        if (group < 0 || group > 3 || pattern < 0 || pattern > 15)
            return std::nullopt;

        // Seven prefix bytes plus command, group, pattern and F7. Group 1, pattern 4 gives F0 00
        // 20 32 00 01 0A 77 01 04 F7, both numbers counted from 0.
        std::vector<std::uint8_t> request (unitPrefixLength + 4, 0);
        std::copy (std::begin (unitPrefix), std::end (unitPrefix), request.begin());
        request[unitPrefixLength] = requestCommand;
        request[unitPrefixLength + 1] = static_cast<std::uint8_t> (group);
        request[unitPrefixLength + 2] = static_cast<std::uint8_t> (pattern);
        request[unitPrefixLength + 3] = sysExEnd;
        return request;
    }

    bool isUnitSysEx (const std::uint8_t* data, std::size_t length) noexcept
    {
        return hasPrefix (data, length, unitPrefix, unitPrefixLength);
    }

    bool isPatternDump (const std::uint8_t* data, std::size_t length) noexcept
    {
        // A bare seven-byte prefix passes isUnitSysEx but has no byte 7, so the length is tested
        // again before the command is read.
        return isUnitSysEx (data, length) && length > unitPrefixLength && data[unitPrefixLength] == dumpCommand;
    }

    bool isMakerSysEx (const std::uint8_t* data, std::size_t length) noexcept
    {
        // Compares the first four bytes of the same array, so whatever isUnitSysEx accepts is
        // accepted here too.
        return hasPrefix (data, length, unitPrefix, makerPrefixLength);
    }

    bool isIdentityReply (const std::uint8_t* data, std::size_t length) noexcept
    {
        // Byte 2 is the replying device's id and may be anything.
        return data != nullptr && length >= 5 && data[0] == sysExStart && data[1] == 0x7e && data[3] == 0x06 && data[4] == 0x02;
    }

    bool startsWith (const std::uint8_t* data, std::size_t length, const std::vector<std::uint8_t>& prefix) noexcept
    {
        return hasPrefix (data, length, prefix.data(), prefix.size());
    }
}
