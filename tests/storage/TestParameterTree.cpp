// The 45 processor parameters and the 40 pedal-board parameters with their ids and ranges.
#include "TestParameterTree.h"

namespace qarn::test
{
    namespace
    {
        using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

        // The id also serves as the display name. A centre of 0 means a linear range, and a step
        // of 0 means that values are not snapped to a grid.
        void addFloat (Layout& layout, const juce::String& id, float min, float max, float def, float centre = 0.0f,
                       float step = 0.0f)
        {
            juce::NormalisableRange<float> range (min, max, step);
            // The skew puts the centre value at 0.5 of the normalised range. For "cutoff", 600
            // lies 570 / 11970 or 1/21 of the way from 30 to 12000, yet it sits at the middle. The
            // centre has to lie between min and max, so this marker of "above 0" rules out centres
            // at or below 0.
            if (centre > 0.0f)
                range.setSkewForCentre (centre);
            // The 1 is the version hint of the parameter id. The layout takes over ownership of
            // the parameter.
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, range, def));
        }

        void addBool (Layout& layout, const juce::String& id, bool def)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, id, def));
        }

        // The default is an index counted from 0, not a text: 1 for "kickStyle" selects "909".
        void addChoice (Layout& layout, const juce::String& id, const juce::StringArray& choices, int def)
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, id, choices, def));
        }

        // Both ends belong to the range, so 0 to 31 allows 32 values.
        void addInt (Layout& layout, const juce::String& id, int min, int max, int def)
        {
            layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, id, min, max, def));
        }

        // The layout is built afresh on each call and handed over by value, because the tree takes
        // the parameters out of it. Ids have to be unique within it, as the tree finds parameters
        // by id.
        Layout makeLayout()
        {
            Layout layout;
            juce::StringArray channels;
            for (int c = 1; c <= 16; ++c)
                channels.add (juce::String (c));
            // "Omni" lands at index 16, after the sixteen channels at 0 to 15. An index is
            // therefore one less than the channel it names.
            channels.add ("Omni");

            // The order matters, since a choice parameter's plain value is the position in this
            // list: 0 is "soft clip" and 17 is "harmonic".
            const juce::StringArray distortions { "soft clip", "overdrive", "tube", "hard clip", "fuzz", "fold", "rectify",
                                                  "crush", "tape", "sine", "pedal od", "pedal dist", "muffler", "desk",
                                                  "crossover", "slew", "half rectify", "harmonic" };

            addChoice (layout, "waveform", { "Saw", "Square" }, 0);
            addFloat (layout, "glide", 10, 500, 60, 80);
            addFloat (layout, "cutoff", 30, 12000, 500, 600);
            addFloat (layout, "resonance", 0, 1, 0.6f);
            addFloat (layout, "envAmount", 0, 1, 0.5f);
            addFloat (layout, "decay", 100, 2500, 400, 500);
            addFloat (layout, "accent", 0, 1, 0.5f);
            addFloat (layout, "level", -48, 6, -6);
            // The centre is passed as 0 just to reach the step argument. Values snap to tenths, so
            // 120.04 becomes 120.0.
            addFloat (layout, "tempo", 40, 240, 120, 0, 0.1f);
            addBool (layout, "previewOn", true);
            addBool (layout, "kickOn", false);
            addChoice (layout, "kickStyle", { "808", "909" }, 1);
            addFloat (layout, "kickLevel", -48, 6, -9);
            addBool (layout, "oscRetrigger", true);
            addBool (layout, "outInvert", false);
            addBool (layout, "playPattern", true);
            addBool (layout, "midiOut", true);
            addChoice (layout, "midiOutChannel", channels, 0);
            addChoice (layout, "incomingMidi", { "Play synth", "Transpose", "Pass through", "Choose pattern" }, 0);
            // The default equals the centre, so this parameter starts at a normalised 0.5.
            addFloat (layout, "kickDecay", 50, 2500, 500, 500);
            addChoice (layout, "midiOutStyle", { "TD-3", "TB-03", "TB-03 with CC 102" }, 0);
            addBool (layout, "fxDistOn", false);
            addFloat (layout, "fxDrive", 0, 1, 0.5f);
            addFloat (layout, "fxDistTone", 0, 1, 0.6f);
            addFloat (layout, "fxDistMix", 0, 1, 1);
            addBool (layout, "fxDelayOn", false);
            // Index 6 is "1/8D", counting "1/32" as 0.
            addChoice (layout, "fxDelayTime", { "1/32", "1/16", "1/8T", "1/16D", "1/8", "1/4T", "1/8D", "1/4", "1/4D", "1/2" }, 6);
            addFloat (layout, "fxDelayFeedback", 0, 0.9f, 0.4f);
            addFloat (layout, "fxDelayMix", 0, 1, 0.3f);
            addFloat (layout, "fxDelayTone", 0, 1, 0.6f);
            addFloat (layout, "fxDelayHighPass", 0, 1, 0.2f);
            addBool (layout, "fxDelayPingPong", false);
            addChoice (layout, "fxDistType", distortions, 0);
            addBool (layout, "fxDistPre", true);
            addBool (layout, "fxBypass", false);
            addBool (layout, "eqOn", false);
            // The default is the bottom of the range, as that of "eqHighCut" is the top of its
            // own, so both start at an outer end.
            addFloat (layout, "eqLowCut", 20, 1000, 20, 120);
            addFloat (layout, "eqHighCut", 1000, 20000, 20000, 5000);
            addFloat (layout, "eqLowShelfFreq", 40, 500, 120, 150);
            addFloat (layout, "eqLowShelfGain", -15, 15, 0);
            addFloat (layout, "eqMidFreq", 100, 8000, 1000, 1000);
            addFloat (layout, "eqMidGain", -15, 15, 0);
            addFloat (layout, "eqMidQ", 0.3f, 6, 1, 1);
            addFloat (layout, "eqHighShelfFreq", 1000, 12000, 5000, 4000);
            addFloat (layout, "eqHighShelfGain", -15, 15, 0);

            // Six slots of five parameters make 30 of the pedal-board parameters; the ten after
            // the loop complete the 40.
            for (int slot = 1; slot <= 6; ++slot)
            {
                // Slots count from 1 in the ids, so the first one begins with "stompSlot1Type".
                const auto prefix = "stompSlot" + juce::String (slot);
                addInt (layout, prefix + "Type", 0, 31, 0);
                addBool (layout, prefix + "On", true);
                addFloat (layout, prefix + "Drive", 0, 1, 0.5f);
                addFloat (layout, prefix + "Char", 0, 1, 0.5f);
                addFloat (layout, prefix + "Level", -24, 12, 0);
            }

            addFloat (layout, "stompInput", -24, 24, 0);
            addFloat (layout, "stompOutput", -24, 12, 0);
            addFloat (layout, "stompMix", 0, 1, 1);
            addFloat (layout, "stompLowKeep", 20, 300, 20, 100);
            addFloat (layout, "stompGate", -80, 0, -80);
            addBool (layout, "stompLimiter", true);
            addBool (layout, "stompDcBlock", true);
            // Index 2 selects "4x".
            addChoice (layout, "stompOversampling", { "Off", "2x", "4x", "8x" }, 2);
            addBool (layout, "stompOn", false);
            addInt (layout, "stompSplit", 0, 6, 0);
            return layout;
        }
    }

    // The processor has no audio buses and the tree no undo manager. The base class is built
    // before the tree, which adds its parameters to this processor.
    TestParameterTree::TestParameterTree()
        : juce::AudioProcessor (BusesProperties()),
          tree (*this, nullptr, "Parameters", makeLayout())
    {
    }

    // The id has to be one from makeLayout(), as getParameter() gives null for others. The jassert
    // reports that in debug builds.
    float TestParameterTree::plain (const juce::String& id) const
    {
        const auto* parameter = tree.getParameter (id);
        jassert (parameter != nullptr);
        // getValue() is normalised from 0 to 1, so it is converted back through the parameter's
        // range. For a choice this gives the index, for a switch 0 or 1.
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    void TestParameterTree::setPlain (const juce::String& id, float value)
    {
        auto* parameter = tree.getParameter (id);
        jassert (parameter != nullptr);
        // The conversion first brings the value into the legal range, so a "tempo" of 300 is set
        // as 240. Notifying the host also informs the listeners, among them the tree itself.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}
