// Writing and strict reading of the own pattern container.
#include "librarian/formats/VntrFile.h"

#include "librarian/formats/ByteCursor.h"
#include "librarian/formats/FormatTexts.h"

namespace qarn
{
    namespace
    {
        // Compared for equality by readVntrFile, so raising it also makes the reader refuse files
        // written with the earlier number.
        constexpr std::uint8_t fileVersion = 1;
        // Far more than any memory file (64 entries) or collection holds; a larger count is
        // damage, and refusing it keeps a reader from walking an endless chunk list.
        constexpr std::uint32_t maxPatternCount = 4096;

        // Every refusal of readVntrFile goes through here, so the caller never gets some of a
        // file's patterns along with an error. Notes gathered so far are kept.
        VntrFileContents& refuse (VntrFileContents& contents, std::string clause)
        {
            contents.patterns.clear();
            contents.error = std::move (clause);
            return contents;
        }

        // The refusal of a line whose value breaks its rule; the whole line is quoted.
        std::string failVntrLine (const std::string& chunkName, const std::string& line)
        {
            return chunkName + ": \"" + quotableText (line) + "\" cannot be read";
        }

        std::vector<std::string> splitAtCommas (const std::string& text)
        {
            // Starts with one empty piece, so the result is never empty: "" gives one empty piece,
            // and "1,,2" gives three with the middle one empty.
            std::vector<std::string> pieces (1);
            for (const auto c : text)
            {
                if (c == ',')
                    pieces.emplace_back();
                else
                    pieces.back() += c;
            }
            return pieces;
        }

        // Sixteen bands, each -1 to 4 or 127. One empty piece after the sixteenth (a trailing
        // comma) is allowed; any other empty piece is not.
        std::optional<std::array<std::int8_t, 16>> parseOctaves (const std::string& value)
        {
            auto pieces = splitAtCommas (value);
            if (pieces.size() == 17 && pieces.back().empty())
                pieces.pop_back();
            if (pieces.size() != 16)
                return std::nullopt;

            std::array<std::int8_t, 16> octaves {};
            for (std::size_t i = 0; i < 16; ++i)
            {
                // The range alone would let 5 to 126 through, so a second test refuses that gap.
                // An empty piece fails in parseSmallInt.
                const auto band = parseSmallInt (pieces[i], -1, domain::unsetOctaveBand);
                if (! band.has_value() || (! domain::isOctaveBand (*band) && *band != domain::unsetOctaveBand))
                    return std::nullopt;
                octaves[i] = static_cast<std::int8_t> (*band);
            }
            return octaves;
        }

        std::optional<std::bitset<16>> parseMutes (const std::string& value)
        {
            // The length is checked first, so the loop can index all sixteen characters.
            if (value.size() != 16)
                return std::nullopt;

            std::bitset<16> mutes;
            for (std::size_t i = 0; i < 16; ++i)
            {
                if (value[i] != '0' && value[i] != '1')
                    return std::nullopt;
                // The leftmost character is bit 0, the order in which vntrPatternText writes them.
                // The string constructor of std::bitset reads the other way round and would mirror
                // the mask.
                mutes[i] = value[i] == '1';
            }
            return mutes;
        }

        /** The notes of lines with keys this version does not know: the first maxVntrUnknownKeyNotes
            of the file one by one, the rest counted in one closing note. */
        class UnknownKeys
        {
        public:
            explicit UnknownKeys (std::vector<std::string>& target) noexcept
                : notes (target) {}

            // Counts every note, also those not kept, because close() derives the number left out
            // from the total.
            void leftOut (std::string note)
            {
                if (++count <= maxVntrUnknownKeyNotes)
                    notes.push_back (std::move (note));
            }

            // To be called once, after the last leftOut: it writes the total at that moment. With
            // three notes over the limit it adds one line that begins with 3.
            void close()
            {
                if (count > maxVntrUnknownKeyNotes)
                    notes.push_back (std::to_string (count - maxVntrUnknownKeyNotes) + " more lines with keys not known to this version were left out");
            }

        private:
            std::vector<std::string>& notes;
            std::size_t count = 0;
        };

        // Reads one entry's text into the entry and its notes into the list; the refusal's clause,
        // or nothing when the text was read.
        std::optional<std::string> readPatternText (const std::string& chunkName, const std::string& text, VntrPatternEntry& entry, UnknownKeys& unknown)
        {
            // Held back until the whole text is read, because the two lines may come in either
            // order and count only as a pair.
            std::optional<int> root, mask;

            // Line by line without a list of them: a text of line feeds would cost some thirty
            // times its size as a list of strings.
            for (std::size_t start = 0; start < text.size();)
            {
                const auto feed = text.find ('\n', start);
                // A last line without a line feed runs to the end of the text; start then becomes
                // size + 1, which ends the loop.
                const auto stop = feed == std::string::npos ? text.size() : feed;
                const auto line = text.substr (start, stop - start);
                start = stop + 1;

                if (line.empty())
                    continue;

                // Only the first "=" separates, so later ones stay in the value. A line without
                // any is all key with an empty value: a bare "slot" is refused, while a bare
                // unknown word is only noted.
                const auto equals = line.find ('=');
                const auto key = line.substr (0, equals);
                const auto value = equals == std::string::npos ? std::string() : line.substr (equals + 1);

                if (key == "slot")
                {
                    // The whole value must be a number, so a trailing space or carriage return
                    // makes the line refused. When a key is repeated, the last line wins.
                    const auto slot = parseSmallInt (value, 0, 63);
                    if (! slot.has_value())
                        return failVntrLine (chunkName, line);
                    entry.slot = *slot;
                    entry.hasSlot = true;
                }
                else if (key == "root")
                {
                    root = parseSmallInt (value, 0, 11);
                    if (! root.has_value())
                        return failVntrLine (chunkName, line);
                }
                else if (key == "mask")
                {
                    // 4095 is twelve bits all set, so the later cast to 16 bits loses nothing.
                    mask = parseSmallInt (value, 0, 4095);
                    if (! mask.has_value())
                        return failVntrLine (chunkName, line);
                }
                else if (key == "unset")
                {
                    const auto unset = parseSmallInt (value, 0, 1);
                    if (! unset.has_value())
                        return failVntrLine (chunkName, line);
                    // Zero is accepted as well, although vntrPatternText writes this line only for
                    // 1.
                    entry.unset = *unset == 1;
                }
                else if (key == "octaves")
                {
                    const auto octaves = parseOctaves (value);
                    if (! octaves.has_value())
                        return failVntrLine (chunkName, line);
                    entry.octaves = *octaves;
                }
                else if (key == "mutes")
                {
                    const auto mutes = parseMutes (value);
                    if (! mutes.has_value())
                        return failVntrLine (chunkName, line);
                    entry.muteMask = *mutes;
                }
                else
                {
                    // Not a refusal, so a file with additional keys still opens. The note quotes
                    // the key without its value.
                    unknown.leftOut (chunkName + ": \"" + quotableText (key) + "\" is not known to this version, left out");
                }
            }

            // Either line alone refuses the file, which is why vntrPatternText writes both
            // together under hasScale.
            if (root.has_value() != mask.has_value())
                return chunkName + ": a root without a scale, or a scale without a root";

            if (root.has_value())
            {
                entry.root = *root;
                entry.mask = static_cast<std::uint16_t> (*mask);
                entry.hasScale = true;
            }
            // Nothing returned means the text was read. Keys that did not appear have left the
            // entry's own defaults in place.
            return std::nullopt;
        }
    }

    // Appends exactly four characters without a closing zero, so the text passed must have at
    // least four.
    void appendTag (std::vector<std::uint8_t>& bytes, const char* fourCharacters)
    {
        for (std::size_t i = 0; i < 4; ++i)
            bytes.push_back (static_cast<std::uint8_t> (fourCharacters[i]));
    }

    void appendU32LittleEndian (std::vector<std::uint8_t>& bytes, std::uint32_t value)
    {
        // Lowest byte first, the cast keeping the low eight bits of each shift: 258 is written as
        // 2, 1, 0, 0.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back (static_cast<std::uint8_t> (value >> shift));
    }

    // Slot, scale, unset and mutes are written only when set, and readPatternText leaves the
    // defaults for what is absent. The octaves line is always written.
    std::string vntrPatternText (const VntrPatternEntry& entry)
    {
        std::string text;
        if (entry.hasSlot)
            text += "slot=" + std::to_string (entry.slot) + "\n";
        if (entry.hasScale)
            text += "root=" + std::to_string (entry.root) + "\nmask=" + std::to_string (entry.mask) + "\n";
        if (entry.unset)
            text += "unset=1\n";

        text += "octaves=";
        // std::to_string turns the 8-bit bands into digits; appended directly they would go in as
        // characters. The comma comes before every band but the first, so there is no trailing
        // one.
        for (std::size_t i = 0; i < entry.octaves.size(); ++i)
            text += (i > 0 ? "," : "") + std::to_string (entry.octaves[i]);
        text += "\n";

        if (entry.muteMask.any())
        {
            text += "mutes=";
            for (std::size_t i = 0; i < 16; ++i)
                text += entry.muteMask[i] ? '1' : '0';
            text += "\n";
        }
        return text;
    }

    // Layout: the tag VNTR, a version byte and the entry count, then for each entry PATN, the
    // text's length and bytes and the dump's length and bytes, and last END. as the closing tag.
    // Numbers are 32-bit, lowest byte first. An empty list gives 13 bytes: 4 + 1 + 4 + 4.
    std::vector<std::uint8_t> writeVntrFile (const std::vector<VntrPatternEntry>& entries)
    {
        std::vector<std::uint8_t> bytes;
        appendTag (bytes, "VNTR");
        bytes.push_back (fileVersion);
        appendU32LittleEndian (bytes, static_cast<std::uint32_t> (entries.size()));

        for (const auto& entry : entries)
        {
            const auto text = vntrPatternText (entry);
            appendTag (bytes, "PATN");
            appendU32LittleEndian (bytes, static_cast<std::uint32_t> (text.size()));
            bytes.insert (bytes.end(), text.begin(), text.end());
            appendU32LittleEndian (bytes, static_cast<std::uint32_t> (entry.dump.size()));
            bytes.insert (bytes.end(), entry.dump.begin(), entry.dump.end());
        }

        appendTag (bytes, "END.");
        return bytes;
    }

    // Checks the header, then reads exactly as many chunks as the count says. Damage before or
    // inside a chunk refuses the whole file; what stands after the last one can only add a note.
    VntrFileContents readVntrFile (const std::vector<std::uint8_t>& bytes)
    {
        VntrFileContents contents;
        ByteCursor cursor (bytes);

        if (! cursor.tagFollows ("VNTR"))
            return refuse (contents, "not a .vntr file (it does not start with VNTR)");
        // A file of just the tag has no byte 4, which the version is read from next.
        if (bytes.size() == 4)
            return refuse (contents, "the file ends after its first 4 bytes");

        // Checked before anything else is read, since the layout of what follows depends on it.
        const auto version = bytes[4];
        if (version != fileVersion)
            return refuse (contents, "made by a newer Vantorel (file version " + std::to_string (version) + ", this one reads " + std::to_string (fileVersion) + ")");

        // Passes the tag and the version byte together; testing for the tag did not move the
        // cursor.
        cursor.skip (5);
        const auto count = cursor.readU32LittleEndian();
        // A count cut off by the end of the file and one above the limit are refused alike.
        if (! count.has_value() || *count > maxPatternCount)
            return refuse (contents, "its pattern count is missing or impossible");

        UnknownKeys unknown (contents.notes);
        for (std::uint32_t i = 1; i <= *count; ++i)
        {
            // Built before the cursor moves, so the offset in every message about this pattern is
            // that of its PATN tag. The first pattern stands at byte 9, after the 4-byte tag, the
            // version byte and the 4-byte count.
            const auto chunkName = "pattern " + std::to_string (i) + " (byte " + std::to_string (cursor.position()) + ")";

            if (! cursor.tagFollows ("PATN"))
                return refuse (contents, chunkName + ": expected PATN");
            cursor.skip (4);

            const auto textLength = cursor.readU32LittleEndian();
            // A length field that is cut short and a length larger than what is left both end up
            // as no text, and share one refusal.
            const auto text = textLength.has_value() ? cursor.readBytes (*textLength) : std::nullopt;
            if (! text.has_value())
                return refuse (contents, chunkName + ": its text runs past the end of the file");

            const auto dumpLength = cursor.readU32LittleEndian();
            auto dump = dumpLength.has_value() ? cursor.readBytes (*dumpLength) : std::nullopt;
            if (! dump.has_value())
                return refuse (contents, chunkName + ": its dump runs past the end of the file");

            // A new entry for each chunk, so that nothing set by one pattern's text carries over
            // to the next.
            VntrPatternEntry entry;
            // The dump is stored as it stands, of whatever length, zero included; it is not
            // decoded here.
            entry.dump = std::move (*dump);
            const auto refusal = readPatternText (chunkName, std::string (text->begin(), text->end()), entry, unknown);
            if (refusal.has_value())
            {
                // The closing count goes in before the refusal, since refuse() keeps the notes.
                unknown.close();
                return refuse (contents, *refusal);
            }

            contents.patterns.push_back (std::move (entry));
        }

        unknown.close();
        const auto end = cursor.position();
        if (cursor.tagFollows ("END."))
        {
            // The cursor still stands before END., so its four bytes are taken off: 7 left means 3
            // bytes after it.
            const auto after = cursor.left() - 4;
            if (after > 0)
                contents.notes.push_back (std::to_string (after) + " byte(s) after END. were left out");
        }
        else
        {
            // Only a note, because every pattern the count promised has been read in full by now.
            contents.notes.push_back ("the file does not end with END. (byte " + std::to_string (end) + "): it may have been cut short");
        }

        return contents;
    }

    // Takes an optional minus sign and decimal digits, nothing else: a plus sign, a space or an
    // empty text gives no value. Leading zeros are accepted, so "007" is 7.
    std::optional<int> parseSmallInt (const std::string& text, int min, int max)
    {
        // Six characters, sign included, hold at most 999999, so the sum below cannot overflow an
        // int.
        if (text.empty() || text.size() > 6)
            return std::nullopt;

        const auto negative = text[0] == '-';
        const auto digits = text.substr (negative ? 1 : 0);
        // A minus sign alone would otherwise pass the loop and be read as 0.
        if (digits.empty())
            return std::nullopt;

        int value = 0;
        for (const auto c : digits)
        {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (negative)
            value = -value;

        // Both limits are included: with 0 and 63, "63" is accepted and "64" is not.
        if (value < min || value > max)
            return std::nullopt;
        return value;
    }
}
