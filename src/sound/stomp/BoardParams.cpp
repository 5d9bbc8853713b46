// The board parameters' ranges and texts, and how the rig adds them to the processor's layout.
#include "sound/stomp/BoardParams.h"

#include "sound/stomp/PedalCatalog.h"
#include "sound/stomp/Rig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace stomp
{

    namespace
    {

        // Turns each row of boardParamTable into a JUCE parameter and converts parameter values to
        // and from text. createParameters walks the table once; the text callbacks it gives to
        // float and int parameters hold just a row number and come back through formatValue and
        // parseValue, which look the row up again here. Bool and choice parameters get no custom
        // text. The lookup clamps its row, so -1 reads row 0 and a row past the end reads the last
        // one.
        const BoardParamSpec& rowSpec (int row) noexcept
        {
            return boardParamTable[static_cast<size_t> (std::clamp (row, 0, boardRow::count - 1))];
        }

        juce::String withDecimals (float value, int decimals)
        {
            // Room enough for the largest float at the one or two decimals used here: 39 digits, a
            // sign, the point and the decimals. snprintf would cut anything longer instead of
            // overrunning.
            char text[64];
            std::snprintf (text, sizeof (text), "%.*f", decimals, static_cast<double> (value));
            // The sign is judged on the printed text, since rounding happens there: -0.04 at one
            // decimal prints "-0.0" and becomes "0.0", while "-0.1" holds another digit and keeps
            // its minus.
            juce::String result (text);
            // A value that rounds to nothing from below is shown without its minus sign.
            if (result.startsWithChar ('-') && result.substring (1).containsOnly ("0."))
                result = result.substring (1);
            return result;
        }

        /** The leading decimal number of a text, 0 when there is none (a leading "+" is allowed). */
        float leadingNumber (const juce::String& text)
        {
            // An exponent too large for a float can yield infinity, which must not reach the
            // arithmetic and rounding done by callers.
            const auto value = text.getFloatValue();
            return std::isfinite (value) ? value : 0.0f;
        }

    }   // namespace

    // Rows of a kind other than float snap to whole steps; float rows stay continuous and may be
    // skewed.
    juce::NormalisableRange<float> boardParameterRange (int row)
    {
        const auto& entry = rowSpec (row);
        if (entry.kind != BoardParamSpec::floatKind)
            return { entry.minimum, entry.maximum, 1.0f };

        juce::NormalisableRange<float> range (entry.minimum, entry.maximum);
        // Chooses the exponent that puts skewCentre at the middle of the control: for 0 to 100
        // with centre 25 it is log 0.5 / log 0.25 = 0.5, and 0.25 to the power 0.5 is 0.5. The
        // strict comparisons keep the ratio between 0 and 1; a centre on the minimum would take
        // log 0, one on the maximum would divide by zero. Otherwise the range stays linear.
        if (entry.skewCentre > 0.0f && entry.minimum < entry.skewCentre && entry.skewCentre < entry.maximum)
            range.skew = std::log (0.5f) / std::log ((entry.skewCentre - entry.minimum) / (entry.maximum - entry.minimum));
        return range;
    }

    // Only the plus is added here, as a minus comes with the number: 3 gives "+3.0", 0 gives "0.0"
    // and -3 gives "-3.0".
    juce::String signedDbText (float value)
    {
        return (value > 0.0f ? "+" : "") + withDecimals (value, 1);
    }

    //==============================================================================
    juce::String Rig::formatValue (int row, float value)
    {
        const auto& entry = rowSpec (row);
        switch (entry.textFormat)
        {
        case BoardParamSpec::percent:
            return juce::String (std::lround (value * 100.0f)) + " %";
        case BoardParamSpec::decibels:
            return signedDbText (value) + " dB";
        case BoardParamSpec::pedalName:
            // Clamped before rounding so that the conversion to int cannot overflow.
            return pedalDisplayName (static_cast<int> (std::lround (std::clamp (value, -1.0e6f, 1.0e6f))));
        case BoardParamSpec::hertzOrOff:
            // Half a hertz is the rounding margin: with a minimum of 20, 20.4 reads "Off" and 20.6
            // reads "21 Hz".
            if (value <= entry.minimum + 0.5f)
                return "Off";
            return juce::String (std::lround (value)) + " Hz";
        case BoardParamSpec::gateDecibels:
            // The same idea at one decimal, so the margin is half of 0.1 dB.
            if (value <= entry.minimum + 0.05f)
                return "Off";
            return withDecimals (value, 1) + " dB";
        default:
            break;
        }

        // Recognised by its row, not by a text format, so it is reached only when no case above
        // has returned. 2.6 rounds to 3 and reads "slots 1-3".
        if (row == boardRow::split)
        {
            const auto slots = std::lround (std::clamp (value, 0.0f, 6.0f));
            if (slots == 0)
                return "none";
            if (slots == 6)
                return "all";
            return "slots 1-" + juce::String (slots);
        }
        return withDecimals (value, 2);
    }

    // The result is not held to the row's range; a caller that needs that must clamp it, as the
    // int callback in createParameters does.
    float Rig::parseValue (int row, const juce::String& typed)
    {
        const auto& entry = rowSpec (row);
        const auto text = typed.trim();

        switch (entry.textFormat)
        {
        case BoardParamSpec::percent:
            // A typed number always counts as percent, so "35" and "35 %" both give 0.35.
            return leadingNumber (text) / 100.0f;
        case BoardParamSpec::pedalName:
            // Names are compared before numbers, exactly and with case, so a name that starts with
            // a digit is not mistaken for an id. Text matching no name is read as an id.
            if (text == pedalDisplayName (0))
                return 0.0f;
            for (const auto* type : pedalCatalog())
                if (text == type->name)
                    return static_cast<float> (type->id);
            return leadingNumber (text);
        case BoardParamSpec::hertzOrOff:
        case BoardParamSpec::gateDecibels:
            if (text.startsWithIgnoreCase ("off"))
                return entry.minimum;
            return leadingNumber (text);
        default:
            return leadingNumber (text);
        }
    }

    void Rig::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
    {
        for (int row = 0; row < boardRow::count; ++row)
        {
            const auto& entry = boardParamTable[static_cast<size_t> (row)];
            // The id is the key under which the value tree state saves a value, so changing it in
            // the table cuts existing sessions off from their setting.
            const juce::ParameterID id { entry.id, 1 };
            const auto automatable = (entry.flags & BoardParamSpec::notAutomatable) == 0;

            switch (entry.kind)
            {
            case BoardParamSpec::floatKind:
                // The callbacks outlive this loop, so they capture row by value. Their int
                // argument, a maximum text length, is ignored.
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, entry.name, boardParameterRange (row), entry.defaultValue,
                    juce::AudioParameterFloatAttributes()
                        .withStringFromValueFunction ([row] (float v, int)
                                                      { return formatValue (row, v); })
                        .withValueFromStringFunction ([row] (const juce::String& t)
                                                      { return parseValue (row, t); })
                        .withAutomatable (automatable)));
                break;

            case BoardParamSpec::boolKind:
                // The table keeps defaults as floats, so a bool row is on when its default is
                // above 0.5.
                layout.add (std::make_unique<juce::AudioParameterBool> (
                    id, entry.name, entry.defaultValue > 0.5f, juce::AudioParameterBoolAttributes().withAutomatable (automatable)));
                break;

            case BoardParamSpec::choiceKind:
                // The choices are one text split at each "|", and the default is an index into
                // them: 1 picks the second.
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    id, entry.name, juce::StringArray::fromTokens (entry.choices, "|", ""),
                    static_cast<int> (entry.defaultValue), juce::AudioParameterChoiceAttributes().withAutomatable (automatable)));
                break;

            // A kind without its own case is also built as an int parameter.
            case BoardParamSpec::intKind:
            default:
            {
                // The casts drop fractions toward zero, so int rows need whole-number bounds. Text
                // goes through parseValue, is clamped and then rounded: with bounds 0 and 6, a
                // parsed 9 becomes 6.
                const auto lo = static_cast<int> (entry.minimum), hi = static_cast<int> (entry.maximum);
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    id, entry.name, lo, hi, static_cast<int> (entry.defaultValue),
                    juce::AudioParameterIntAttributes()
                        .withStringFromValueFunction ([row] (int v, int)
                                                      { return formatValue (row, static_cast<float> (v)); })
                        .withValueFromStringFunction ([row, lo, hi] (const juce::String& t)
                                                      {
                            // Held to the range before the conversion: a typed 1e30 must not overflow it.
                            return static_cast<int> (std::lround (std::clamp (parseValue (row, t), static_cast<float> (lo), static_cast<float> (hi)))); })
                        .withAutomatable (automatable)));
                break;
            }
            }
        }
    }

}   // namespace stomp
