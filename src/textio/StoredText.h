// Helpers shared by the preset and calibration files: number texts, file names made from
// display names, the document text, the atomic document write and folder listing.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qarn
{
    /** The value in fixed notation with the given decimals, then trailing "0" characters and a
        trailing "." cut: 0.6 gives "0.6", 500 gives "500". A result of "-0" is written "0". */
    [[nodiscard]] juce::String trimmedFixedText (double value, int decimals);

    /** A text from outside as a sentence may quote it: each control character but the tab (a
        line break, say) as "?", so that the sentence stays one line. */
    [[nodiscard]] juce::String sentenceText (const juce::String& text);

    /** The float a stored number reads back as: its trimmedFixedText read again. A value that is
        not finite comes back as it is. Reading a stored number and writing it again gives the
        same text, so a reader that keeps this value keeps what its writer will write. */
    [[nodiscard]] float storedFloat (float value, int decimals);

    /** True for a trimmed text a stored number may be: not empty and only the digits 0-9, ".",
        "-", "+", "e" and "E". juce::String::getDoubleValue takes whatever number a text starts
        with and drops the rest without a word, so the readers check with this first. */
    [[nodiscard]] bool isStoredNumberText (const juce::String& text);

    /** The value of a stored number text: trimmed, an optional sign, digits with at most one
        ".", and an optional exponent of at most four digits, wholly read; infinite or 0 beyond
        the range of double. Nothing for any other text. A number text is read here, never by
        juce::String::getDoubleValue alone, whose exponent overflows an int on a long one; what
        passes, JUCE reads without fault too (a parameter tree restored by JUCE, say). */
    [[nodiscard]] std::optional<double> parseStoredNumber (const juce::String& text);

    /** A reader's text (UTF-8) as a juce::String. */
    [[nodiscard]] juce::String fromReader (const std::string& text);

    /** A panel colour as it is stored: eight lower-case hexadecimal digits AARRGGBB, leading
        zeros kept. */
    [[nodiscard]] juce::String colourText (std::uint32_t argb);

    /** The colour of a stored text, which must be exactly eight hexadecimal digits of either case. */
    [[nodiscard]] std::optional<std::uint32_t> colourFromText (const juce::String& text);

    /** A file stem made from a display name: trimmed, stripped of / \ : * ? " < > |, reduced to
        letters A-Z and a-z, digits and " -_.,()+&'#", cut to 80 characters; the fallback word when
        nothing is left. The stem holds no separator, so it cannot leave the folder it is put in. */
    [[nodiscard]] juce::String sanitizeFileStem (const juce::String& name, const juce::String& fallbackWord);

    /** The element as JUCE's default text format gives it: XML declaration with UTF-8 encoding,
        CR LF line ends, attributes wrapped at 60 columns. */
    [[nodiscard]] juce::String storedDocumentText (const juce::XmlElement& element);

    /** Writes the text as UTF-8 with CR LF line ends into a hidden temporary file beside the target,
        which then replaces the target; the parent folder is made first. The target is either fully
        replaced or left as it was. On failure the error is "could not make the folder <path>" or
        "could not write <path>"; it is untouched on success. */
    [[nodiscard]] bool writeStoredDocument (const juce::File& target, const juce::String& text, juce::String& error);

    /** Writes the bytes to a temporary file beside the target, which then takes the target's
        place: the target holds either what it held or all of the bytes. False when either step
        failed. */
    [[nodiscard]] bool replaceFileWith (const juce::File& target, const void* data, std::size_t size);

    /** The files matching the pattern directly in the folder (no sub-folders); empty for a folder
        that is missing or was never found. */
    [[nodiscard]] std::vector<juce::File> listStoredFiles (const juce::File& folder, const juce::String& pattern);

    /** Sorts records by their name in natural order (digit runs by value, letters without regard
        to case), keeping the listing order of equal names. */
    template <typename Record>
    void sortByNaturalName (std::vector<Record>& records)
    {
        std::stable_sort (records.begin(), records.end(), [] (const Record& a, const Record& b)
                          { return a.name.compareNatural (b.name, false) < 0; });
    }
}
