// Reading and writing the attributes of the session state tree: whole numbers, switches, texts
// and bit strings, with the one sentence each refusal gives.
#pragma once

#include "storage/Read.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <optional>

namespace qarn
{
    /** Every refusal of the session state and of the tool settings begins with this. */
    inline constexpr const char* sessionStateLead = "Session state: ";

    /** The text between double quotes, as the refusals quote values, made one line by
        sentenceText. */
    [[nodiscard]] juce::String quoted (const juce::String& text);

    /** An int value as it stands (a 64-bit one only inside the int range); a text of 1 to 9 of the
        digits 0-9 and nothing else, so "007" is 7 and no sign, space or point passes; nothing for
        any other value (floating-point, boolean, void). Nine digits keep every text inside int. */
    [[nodiscard]] std::optional<int> parseWholeNumber (const juce::var& value);

    /** property "<name>" in <<element type>> */
    [[nodiscard]] juce::String describeProperty (const juce::ValueTree& element, const juce::Identifier& name);

    /** The attribute readers below give the value read, or the one sentence that refuses it;
        the absent value when the element is invalid or lacks the attribute (so a caller's target
        keeps its default). Any thread; they touch only their arguments. */
    Read<int> readWholeNumber (const juce::ValueTree& element, const juce::Identifier& name, int min, int max, int absent);

    /** A boolean value as it is, else a whole number 0 or 1 (the whole-number sentence on failure). */
    Read<bool> readBoolProperty (const juce::ValueTree& element, const juce::Identifier& name, bool absent);

    /** A text value as it is. Trees read from XML hold only texts, so the refusal meets only trees
        built in memory. */
    Read<juce::String> readTextProperty (const juce::ValueTree& element, const juce::Identifier& name,
                                         const juce::String& absent);

    /** Reads attributes of one element into their targets in order and keeps the first refusal's
        sentence; once a read is refused nothing more is stored, so the targets after it keep their
        values. Any thread; touches only the element and the targets. */
    class PropertyReads
    {
    public:
        explicit PropertyReads (const juce::ValueTree& source)
            : element (source) {}

        PropertyReads& wholeNumber (const juce::Identifier& name, int min, int max, int& target);
        PropertyReads& boolean (const juce::Identifier& name, bool& target);
        PropertyReads& text (const juce::Identifier& name, juce::String& target);

        /** Any other read, stored like the three above. */
        template <typename T>
        PropertyReads& take (const Read<T>& read, T& target)
        {
            if (refusal.isEmpty())
            {
                if (read.value)
                    target = *read.value;
                else
                    refusal = read.error;
            }
            return *this;
        }

        [[nodiscard]] bool passed() const noexcept { return refusal.isEmpty(); }

        /** The first refusal's sentence; empty while every read passed. */
        [[nodiscard]] const juce::String& error() const noexcept { return refusal; }

    private:
        juce::ValueTree element;
        juce::String refusal;
    };

    /** Switches are stored as the integers 1 and 0. */
    void setSwitch (juce::ValueTree& element, const juce::Identifier& name, bool on);

    /** Sixteen "0" or "1" characters, character i for bit i of the mask; bits 16 and up are not
        stored. */
    [[nodiscard]] juce::String stepBitString (std::uint32_t mask);

    /** The mask of a text of exactly sixteen "0" or "1" characters; nothing for any other text. */
    [[nodiscard]] std::optional<std::uint32_t> parseStepBitString (const juce::String& text);
}
