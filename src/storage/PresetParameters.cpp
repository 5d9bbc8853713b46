// Preset kinds against the parameter tree.
#include "storage/PresetParameters.h"

namespace qarn::presets
{
    namespace
    {
        // applyPreset asks this before it looks an id up, so an id named here is neither set nor
        // listed among the ids left over, even when the preset's kind covers it, as it does the
        // model keys.
        bool isAlwaysSkipped (const juce::String& id)
        {
            return id == "kickOn" || id == "fxBypass" || id == "previewOn" || id == modelKey::filter303 || id == modelKey::distortion303 || id == modelKey::filter303Version || id == modelKey::distortionVoicing;
        }
    }

    juce::StringArray synthParameterIds()
    {
        return { "waveform", "glide", "cutoff", "resonance", "envAmount", "decay", "accent", "level",
                 "oscRetrigger", "outInvert", modelKey::filter303, modelKey::filter303Version };
    }

    juce::StringArray effectsParameterIds()
    {
        return { "fxDistOn", "fxDistPre", "fxDistType", "fxDrive", "fxDistTone", "fxDistMix",
                 "eqOn", "eqLowCut", "eqHighCut", "eqLowShelfFreq", "eqLowShelfGain", "eqMidFreq", "eqMidGain",
                 "eqMidQ", "eqHighShelfFreq", "eqHighShelfGain",
                 "fxDelayOn", "fxDelayTime", "fxDelayFeedback", "fxDelayMix", "fxDelayTone", "fxDelayHighPass",
                 "fxDelayPingPong", modelKey::distortion303, modelKey::distortionVoicing };
    }

    juce::StringArray boardParameterIds()
    {
        juce::StringArray ids;

        // Six slots of five fields give 30 ids, "stompSlot1Type" to "stompSlot6Level", slot by
        // slot; the eight ids added below bring the list to 38.
        for (int slot = 1; slot <= 6; ++slot)
            for (const char* field : { "Type", "On", "Drive", "Char", "Level" })
                ids.add ("stompSlot" + juce::String (slot) + field);

        ids.addArray ({ "stompInput", "stompOutput", "stompMix", "stompLowKeep", "stompGate", "stompLimiter",
                        "stompDcBlock", "stompSplit" });
        return ids;
    }

    juce::StringArray parameterIdsForKind (Kind kind)
    {
        switch (kind)
        {
        case Kind::synth: return synthParameterIds();
        case Kind::effects: return effectsParameterIds();
        case Kind::board: return boardParameterIds();
        case Kind::everything:
        default:
        {
            auto ids = synthParameterIds();
            ids.addArray (effectsParameterIds());
            ids.addArray ({ "kickStyle", "kickDecay", "kickLevel" });
            ids.addArray (boardParameterIds());
            return ids;
        }
        }
    }

    juce::String applyPreset (const Preset& preset, juce::AudioProcessorValueTreeState& parameters)
    {
        const auto covered = parameterIdsForKind (preset.kind);
        juce::StringArray leftOver;

        for (const auto& value : preset.values)
        {
            if (isAlwaysSkipped (value.id))
                continue;

            auto* parameter = parameters.getParameter (value.id);

            // An id that the tree knows but the kind does not cover is left over too: "fxDrive" in
            // a synth preset is reported and not set.
            if (parameter == nullptr || ! covered.contains (value.id))
            {
                leftOver.add (value.id);
                continue;
            }

            // The stored value is in plain units while setValueNotifyingHost takes 0 to 1, so it
            // is snapped to a legal plain value first and converted after that.
            const auto& range = parameter->getNormalisableRange();
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value.value)));
            parameter->endChangeGesture();
        }

        return leftOver.isEmpty() ? juce::String()
                                  : "Not applied (unknown to this version): " + leftOver.joinIntoString (", ");
    }

    Preset capturePreset (juce::AudioProcessorValueTreeState& parameters, Kind kind, const juce::String& name)
    {
        Preset preset;
        preset.name = name;
        preset.kind = kind;

        // Capture follows the id list, and an id without a parameter in the tree is passed over,
        // so the preset can hold fewer values than its kind has ids.
        for (const auto& id : parameterIdsForKind (kind))
        {
            if (const auto* parameter = parameters.getParameter (id))
            {
                const auto& range = parameter->getNormalisableRange();
                // The limit keeps the normalised value inside the 0 to 1 that the conversion
                // expects. The plain result is then snapped, as applyPreset does before it sets a
                // value.
                const auto plain = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));
                preset.values.push_back ({ id, range.snapToLegalValue (plain) });
            }
        }

        return preset;
    }
}
