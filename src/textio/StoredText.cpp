// Helpers shared by the preset and calibration files.
#include "textio/StoredText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace qarn
{
    juce::String trimmedFixedText (double value, int decimals)
    {
        // The largest double has 309 digits before the point, so with a sign and the point there
        // is room for 200 decimals. snprintf cuts a longer text at the buffer's end.
        char buffer[512];
        std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
        juce::String text (buffer);

        // Zeros are cut from a text with a point alone: with no decimals 500 prints as "500",
        // which would shrink to "5". With two decimals "500.00" becomes "500." and then "500".
        if (text.containsChar ('.'))
        {
            text = text.trimCharactersAtEnd ("0");
            if (text.endsWithChar ('.'))
                text = text.dropLastCharacters (1);
        }

        // A small negative value rounds to a signed zero: -0.001 with two decimals prints "-0.00",
        // which the trimming leaves as "-0".
        return text == "-0" ? juce::String ("0") : text;
    }

    juce::String sentenceText (const juce::String& text)
    {
        juce::String shown;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            shown << ((c < 0x20 && c != '\t') || c == 0x7f ? juce::String ("?") : juce::String::charToString (c));
        }
        return shown;
    }

    float storedFloat (float value, int decimals)
    {
        // An infinity or NaN has no decimals to round, so it does not go through the text.
        if (! std::isfinite (value))
            return value;
        // With three decimals 0.123456 becomes "0.123" and reads back as the float nearest to
        // 0.123.
        return static_cast<float> (trimmedFixedText (static_cast<double> (value), decimals).getDoubleValue());
    }

    bool isStoredNumberText (const juce::String& text)
    {
        // This looks at the characters, not their order: "1-2" passes here and is refused by
        // parseStoredNumber.
        return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE");
    }

    std::optional<double> parseStoredNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        if (! isStoredNumberText (trimmed))
            return std::nullopt;

        // The check above leaves at least one character and only ASCII, so bytes[0] exists and
        // each byte is one character.
        const std::string bytes = trimmed.toStdString();
        const bool negative = bytes[0] == '-';
        std::size_t i = bytes[0] == '+' || negative ? 1 : 0;
        const auto signEnd = i;

        // The mantissa's digits, where its point stands among them and where its first digit
        // that is not 0 does, for the size of a number beyond the range of double.
        long digits = 0, point = -1, firstSignificant = -1;
        for (; i < bytes.size() && bytes[i] != 'e' && bytes[i] != 'E'; ++i)
        {
            if (bytes[i] == '.' && point < 0)
            {
                // The point's place is the count of digits before it: 2 for "12.5". A second point
                // falls through to the refusal below.
                point = digits;
            }
            else if (bytes[i] >= '0' && bytes[i] <= '9')
            {
                // Counted from 0 over the digits alone: in "0.005" the first digit that is not 0
                // has index 3.
                if (bytes[i] != '0' && firstSignificant < 0)
                    firstSignificant = digits;
                ++digits;
            }
            else
            {
                return std::nullopt;
            }
        }
        // Refuses texts such as "-", "." and "e5", which have no digit in the mantissa.
        if (digits == 0)
            return std::nullopt;

        long exponent = 0;
        if (i < bytes.size())
        {
            auto e = i + 1;
            const bool negativeExponent = e < bytes.size() && bytes[e] == '-';
            if (e < bytes.size() && (bytes[e] == '+' || bytes[e] == '-'))
                ++e;
            const auto exponentDigits = bytes.size() - e;
            const auto allDigits = std::all_of (bytes.begin() + static_cast<std::ptrdiff_t> (e), bytes.end(), [] (char c)
                                                { return c >= '0' && c <= '9'; });
            // The limit of four digits keeps std::stol within the range of long. The count is
            // tested as well because all_of is true for an empty range, as in "1e".
            if (exponentDigits == 0 || exponentDigits > 4 || ! allDigits)
                return std::nullopt;
            exponent = std::stol (bytes.substr (e)) * (negativeExponent ? -1 : 1);
        }

        // from_chars takes no "+", and reads in the C locale whatever the program's is.
        const auto* first = bytes.data() + (bytes[0] == '+' ? signEnd : 0);
        const auto* last = bytes.data() + bytes.size();
        double value = 0.0;
        const auto [end, problem] = std::from_chars (first, last, value, std::chars_format::general);
        // The whole text must be consumed. A result out of range is let through, since from_chars
        // then leaves value unchanged and the block below sets it.
        if (end != last || (problem != std::errc() && problem != std::errc::result_out_of_range))
            return std::nullopt;

        if (problem == std::errc::result_out_of_range)
        {
            // Beyond double: infinite when the number is large, 0 when it is tiny.
            const auto magnitude = (point < 0 ? digits : point) - firstSignificant - 1 + exponent;
            // The magnitude is the power of ten of the first significant digit. "1e400" gives 1 -
            // 0 - 1 + 400 = 400, so infinity; "0.001e-400" gives 1 - 3 - 1 - 400 = -403, so 0. A
            // mantissa of zeros alone is in range and does not get here, so firstSignificant is
            // set.
            value = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
            value = negative ? -value : value;
        }
        return value;
    }

    juce::String fromReader (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    juce::String colourText (std::uint32_t argb)
    {
        // toHexString leaves out leading zeros: 0x00ff8000 gives "ff8000", padded to "00ff8000".
        return juce::String::toHexString (argb).paddedLeft ('0', 8);
    }

    std::optional<std::uint32_t> colourFromText (const juce::String& text)
    {
        if (text.length() != 8 || ! text.containsOnly ("0123456789abcdefABCDEF"))
            return std::nullopt;
        // getHexValue32 returns a signed int, negative from "80000000" up; the cast brings back
        // the same 32 bits.
        return static_cast<std::uint32_t> (text.getHexValue32());
    }

    juce::String sanitizeFileStem (const juce::String& name, const juce::String& fallbackWord)
    {
        static constexpr const char* kept = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_.,()+&'#";

        const auto stem = name.trim()
                              .removeCharacters ("/\\:*?\"<>|")
                              .retainCharacters (kept);

        if (stem.isEmpty())
            return fallbackWord;

        return stem.substring (0, 80);
    }

    juce::String storedDocumentText (const juce::XmlElement& element)
    {
        return element.toString (juce::XmlElement::TextFormat());
    }

    bool writeStoredDocument (const juce::File& target, const juce::String& text, juce::String& error)
    {
        // Without a path (no documents or settings folder was found) nothing may be written:
        // a relative name would land wherever the program happens to run.
        if (target.getFullPathName().isEmpty())
        {
            error = "could not make the folder (the documents folder could not be found)";
            return false;
        }

        const auto folder = target.getParentDirectory();

        if (! folder.createDirectory())
        {
            error = "could not make the folder " + folder.getFullPathName();
            return false;
        }

        // The destructor deletes the temporary file if it is still there, so the failure returns
        // below need no clean-up.
        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
        bool written = false;
        juce::int64 bytesHandedOver = -1;

        {
            // The inner block closes the stream before the file is measured and moved; Windows
            // would not replace a target with a file still open for writing.
            juce::FileOutputStream stream (temporary.getFile(), 16384);

            if (stream.openedOk())
                written = stream.writeText (text, false, false, "\r\n");

            // Up to 16384 bytes may still wait in the stream's buffer, so the status is read after
            // the flush, when a failed last write shows in it.
            stream.flush();
            written = written && stream.getStatus().wasOk();
            bytesHandedOver = stream.getPosition();
        }

        // A full disk can take part of a write without an error (a short write), and JUCE's
        // flush does not report it: only a temporary file of the whole length may replace the
        // target.
        written = written && temporary.getFile().getSize() == bytesHandedOver;

        // The order matters: the target is not touched unless the temporary file was written
        // whole.
        if (! written || ! temporary.overwriteTargetFileWithTemporary())
        {
            error = "could not write " + target.getFullPathName();
            return false;
        }

        return true;
    }

    bool replaceFileWith (const juce::File& target, const void* data, std::size_t size)
    {
        juce::TemporaryFile temporary (target, 0);
        // As in writeStoredDocument, a failed write stops before the target is replaced. The
        // parent folder is not made here.
        return temporary.getFile().replaceWithData (data, size) && temporary.overwriteTargetFileWithTemporary();
    }

    std::vector<juce::File> listStoredFiles (const juce::File& folder, const juce::String& pattern)
    {
        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
            return {};

        // The files come in the order the search gives them; sortByNaturalName can order the
        // records made from them.
        const auto found = folder.findChildFiles (juce::File::findFiles, false, pattern,
                                                  juce::File::FollowSymlinks::no);
        return { found.begin(), found.end() };
    }
}
