// The mapping table's cells made from mappings, and a mapped controller value applied.
#include "processor/MappingCells.h"

#include "midimap/MappingList.h"

#include <cmath>

namespace qarn
{
    // Works in two stages: mappingCellFor turns a mapping into one packed cell through
    // parameterMappingCell, and mappedParameterValue turns a controller value into a parameter
    // value from the kind and fixed value that such a cell carries. Both stages rest on the same
    // MappingKind numbers, and nothing is kept between calls.
    MappingTable::Cell parameterMappingCell (const ParameterTarget& target, const juce::RangedAudioParameter& parameter,
                                             int parameterIndex)
    {
        MappingTable::Cell cell;
        auto kind = MappingKind::continuous;
        if (target.hasFixedValue)
        {
            // The fixed value is tested first, so a switch given a number is set on a press, not
            // flipped.
            kind = MappingKind::fixed;
            const auto& range = parameter.getNormalisableRange();
            cell.fixedValue = range.convertTo0to1 (range.snapToLegalValue (static_cast<float> (target.fixedValue)));
        }
        else if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        {
            kind = MappingKind::toggle;
        }
        else if (target.parameterId == "tempo")
        {
            kind = MappingKind::tempo;
        }
        // The kind stays below 8, so one integer holds both: index 5 with tempo gives 5 * 8 + 2 =
        // 42, and 42 / 8 and 42 % 8 give them back.
        cell.code = parameterIndex * 8 + static_cast<std::int32_t> (kind);
        return cell;
    }

    MappingTable::Cell mappingCellFor (const std::vector<MidiMapping>& mappings, int channel, int controller,
                                       const std::vector<juce::RangedAudioParameter*>& parameterList)
    {
        const auto* mapping = findPortlessMapping (mappings, channel, controller);
        if (mapping == nullptr)
            return {};
        const auto target = parseParameterTarget (mapping->target);
        if (! target)
            return {};

        // Null entries are passed over but still counted, so the index stays the parameter's
        // position in the list.
        for (std::size_t i = 0; i < parameterList.size(); ++i)
            if (parameterList[i] != nullptr && parameterList[i]->getParameterID() == target->parameterId)
                return parameterMappingCell (*target, *parameterList[i], static_cast<int> (i));
        return {};
    }

    std::optional<float> mappedParameterValue (const juce::RangedAudioParameter& parameter, MappingKind kind,
                                               float fixedValue, int controllerValue, bool press) noexcept
    {
        const auto x = static_cast<float> (juce::jlimit (0, 127, controllerValue)) / 127.0f;
        switch (kind)
        {
        case MappingKind::tempo:
        {
            const auto& range = parameter.getNormalisableRange();
            // On a linear range of 40 to 240, 64 gives 140.79, rounded to 141.
            const auto plain = std::round (range.convertFrom0to1 (x));
            return range.convertTo0to1 (range.snapToLegalValue (plain));
        }
        case MappingKind::toggle:
            if (! press)
                return std::nullopt;
            return parameter.getValue() >= 0.5f ? 0.0f : 1.0f;
        case MappingKind::fixed:
            if (! press)
                return std::nullopt;
            return fixedValue;
        case MappingKind::continuous:
        default:
            return x;
        }
    }
}
