// The board parameters' ranges and texts, and how the rig adds them to the processor's layout.
#include "sound/stomp/BoardParams.h"

#include "sound/stomp/PedalCatalog.h"
#include "sound/stomp/Rig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace stomp {

namespace {

const BoardParamSpec& rowSpec (int row) noexcept
{
    return boardParamTable[static_cast<size_t> (std::clamp (row, 0, boardRow::count - 1))];
}

juce::String withDecimals (float value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, static_cast<double> (value));
    juce::String result (text);
    // A value that rounds to nothing from below is shown without its minus sign.
    if (result.startsWithChar ('-') && result.substring (1).containsOnly ("0."))
        result = result.substring (1);
    return result;
}

/** The leading decimal number of a text, 0 when there is none (a leading "+" is allowed). */
float leadingNumber (const juce::String& text)
{
    const auto value = text.getFloatValue();
    return std::isfinite (value) ? value : 0.0f;
}

} // namespace

juce::NormalisableRange<float> boardParameterRange (int row)
{
    const auto& spec = rowSpec (row);
    if (spec.kind != BoardParamSpec::floatKind)
        return { spec.minimum, spec.maximum, 1.0f };

    juce::NormalisableRange<float> range (spec.minimum, spec.maximum);
    if (spec.skewCentre > 0.0f && spec.minimum < spec.skewCentre && spec.skewCentre < spec.maximum)
        range.skew = std::log (0.5f) / std::log ((spec.skewCentre - spec.minimum) / (spec.maximum - spec.minimum));
    return range;
}

juce::String signedDbText (float value)
{
    return (value > 0.0f ? "+" : "") + withDecimals (value, 1);
}

//==============================================================================
juce::String Rig::formatValue (int row, float value)
{
    const auto& spec = rowSpec (row);
    switch (spec.textFormat)
    {
        case BoardParamSpec::percent:
            return juce::String (std::lround (value * 100.0f)) + " %";
        case BoardParamSpec::decibels:
            return signedDbText (value) + " dB";
        case BoardParamSpec::pedalName:
            return pedalDisplayName (static_cast<int> (std::lround (std::clamp (value, -1.0e6f, 1.0e6f))));
        case BoardParamSpec::hertzOrOff:
            if (value <= spec.minimum + 0.5f)
                return "Off";
            return juce::String (std::lround (value)) + " Hz";
        case BoardParamSpec::gateDecibels:
            if (value <= spec.minimum + 0.05f)
                return "Off";
            return withDecimals (value, 1) + " dB";
        default:
            break;
    }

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

float Rig::parseValue (int row, const juce::String& typed)
{
    const auto& spec = rowSpec (row);
    const auto text = typed.trim();

    switch (spec.textFormat)
    {
        case BoardParamSpec::percent:
            return leadingNumber (text) / 100.0f;
        case BoardParamSpec::pedalName:
            if (text == pedalDisplayName (0))
                return 0.0f;
            for (const auto* type : pedalCatalog())
                if (text == type->name)
                    return static_cast<float> (type->id);
            return leadingNumber (text);
        case BoardParamSpec::hertzOrOff:
        case BoardParamSpec::gateDecibels:
            if (text.startsWithIgnoreCase ("off"))
                return spec.minimum;
            return leadingNumber (text);
        default:
            return leadingNumber (text);
    }
}

void Rig::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    for (int row = 0; row < boardRow::count; ++row)
    {
        const auto& spec = boardParamTable[static_cast<size_t> (row)];
        const juce::ParameterID id { spec.id, 1 };
        const auto automatable = (spec.flags & BoardParamSpec::notAutomatable) == 0;

        switch (spec.kind)
        {
            case BoardParamSpec::floatKind:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, spec.name, boardParameterRange (row), spec.defaultValue,
                    juce::AudioParameterFloatAttributes()
                        .withStringFromValueFunction ([row] (float v, int) { return formatValue (row, v); })
                        .withValueFromStringFunction ([row] (const juce::String& t) { return parseValue (row, t); })
                        .withAutomatable (automatable)));
                break;

            case BoardParamSpec::boolKind:
                layout.add (std::make_unique<juce::AudioParameterBool> (
                    id, spec.name, spec.defaultValue > 0.5f, juce::AudioParameterBoolAttributes().withAutomatable (automatable)));
                break;

            case BoardParamSpec::choiceKind:
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    id, spec.name, juce::StringArray::fromTokens (spec.choices, "|", ""),
                    static_cast<int> (spec.defaultValue), juce::AudioParameterChoiceAttributes().withAutomatable (automatable)));
                break;

            case BoardParamSpec::intKind:
            default:
            {
                const auto lo = static_cast<int> (spec.minimum), hi = static_cast<int> (spec.maximum);
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    id, spec.name, lo, hi, static_cast<int> (spec.defaultValue),
                    juce::AudioParameterIntAttributes()
                        .withStringFromValueFunction ([row] (int v, int) { return formatValue (row, static_cast<float> (v)); })
                        .withValueFromStringFunction ([row, lo, hi] (const juce::String& t) {
                            // Held to the range before the conversion: a typed 1e30 must not overflow it.
                            return static_cast<int> (std::lround (std::clamp (parseValue (row, t), static_cast<float> (lo), static_cast<float> (hi))));
                        })
                        .withAutomatable (automatable)));
                break;
            }
        }
    }
}

} // namespace stomp
