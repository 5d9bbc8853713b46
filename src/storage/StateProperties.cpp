// Attribute readers and writers of the session state tree.
#include "storage/StateProperties.h"

#include "textio/StoredText.h"

#include <limits>

namespace qarn
{
    juce::String quoted (const juce::String& text)
    {
        return "\"" + sentenceText (text) + "\"";
    }

    std::optional<int> parseWholeNumber (const juce::var& value)
    {
        if (value.isInt())
            return static_cast<int> (value);

        if (value.isInt64())
        {
            // A 64-bit value outside int would otherwise wrap into some small number.
            const auto wide = static_cast<juce::int64> (value);
            // The comparison runs in 64 bits, before the cast: 4294967297 is refused here, where a
            // bare cast would give 1.
            if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
                return std::nullopt;
            return static_cast<int> (wide);
        }

        if (! value.isString())
            return std::nullopt;

        const auto text = value.toString();
        // The empty text needs its own test because containsOnly is true for it. The largest text
        // that passes, 999999999, lies below the int limit of 2147483647, so the sum below cannot
        // overflow.
        if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
            return std::nullopt;

        int n = 0;
        // Each digit shifts the earlier ones up by a decimal place: "407" gives 4, then 40, then
        // 407.
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            n = n * 10 + static_cast<int> (*p - '0');
        return n;
    }

    juce::String describeProperty (const juce::ValueTree& element, const juce::Identifier& name)
    {
        return "property " + quoted (name.toString()) + " in <" + element.getType().toString() + ">";
    }

    Read<int> readWholeNumber (const juce::ValueTree& element, const juce::Identifier& name, int min, int max, int absent)
    {
        if (! element.isValid() || ! element.hasProperty (name))
            return { absent, {} };

        const auto& value = element.getProperty (name);
        // A value that is no whole number and one outside the range fall through to the same
        // sentence. The absent value returned above is not checked against min and max.
        if (const auto n = parseWholeNumber (value); n.has_value() && *n >= min && *n <= max)
            return { *n, {} };

        return refusedRead<int> (sessionStateLead + describeProperty (element, name) + " should be a whole number from " + juce::String (min) + " to " + juce::String (max) + " but is " + quoted (value.toString()));
    }

    Read<bool> readBoolProperty (const juce::ValueTree& element, const juce::Identifier& name, bool absent)
    {
        if (! element.isValid() || ! element.hasProperty (name))
            return { absent, {} };

        // Values set in memory can be real booleans; a switch read from XML is text and goes on to
        // the whole-number reader.
        if (const auto& value = element.getProperty (name); value.isBool())
            return { static_cast<bool> (value), {} };

        // The attribute is known to exist here, so the absent value 0 passed along is not used. A
        // text such as "true" is refused with the sentence for 0 to 1.
        const auto n = readWholeNumber (element, name, 0, 1, 0);
        if (! n.value)
            return refusedRead<bool> (n.error);
        return { *n.value == 1, {} };
    }

    Read<juce::String> readTextProperty (const juce::ValueTree& element, const juce::Identifier& name, const juce::String& absent)
    {
        if (! element.isValid() || ! element.hasProperty (name))
            return { absent, {} };

        const auto& value = element.getProperty (name);
        if (value.isString())
            return { value.toString(), {} };

        // Numbers and booleans are not converted: a property holding the int 5 is refused instead
        // of becoming "5".
        return refusedRead<juce::String> (sessionStateLead + describeProperty (element, name) + " should be text but holds " + quoted (value.toString()));
    }

    PropertyReads& PropertyReads::wholeNumber (const juce::Identifier& name, int min, int max, int& target)
    {
        // The target's present value goes in as the absent value, so a missing attribute stores
        // back what was there. After a refusal the reader is not even called.
        return passed() ? take (readWholeNumber (element, name, min, max, target), target) : *this;
    }

    PropertyReads& PropertyReads::boolean (const juce::Identifier& name, bool& target)
    {
        return passed() ? take (readBoolProperty (element, name, target), target) : *this;
    }

    PropertyReads& PropertyReads::text (const juce::Identifier& name, juce::String& target)
    {
        return passed() ? take (readTextProperty (element, name, target), target) : *this;
    }

    void setSwitch (juce::ValueTree& element, const juce::Identifier& name, bool on)
    {
        element.setProperty (name, on ? 1 : 0, nullptr);
    }

    juce::String stepBitString (std::uint32_t mask)
    {
        juce::String text;
        text.preallocateBytes (16);
        // Bit 0 comes first, so the text runs the opposite way to binary notation: mask 5 (bits 0
        // and 2) gives "1010000000000000".
        for (int bit = 0; bit < 16; ++bit)
            text << (((mask >> bit) & 1u) != 0 ? "1" : "0");
        return text;
    }

    std::optional<std::uint32_t> parseStepBitString (const juce::String& text)
    {
        // The exact length keeps every index in the loop below inside the text, and the character
        // test lets the loop read anything but '1' as a clear bit.
        if (text.length() != 16 || ! text.containsOnly ("01"))
            return std::nullopt;

        std::uint32_t mask = 0;
        // This mirrors stepBitString: a text with its one '1' at index 1 gives mask 2.
        for (int bit = 0; bit < 16; ++bit)
            if (text[bit] == '1')
                mask |= 1u << bit;
        return mask;
    }
}
