// A parameter change reaches the sound by every route it can take: the host's automation on its
// audio thread, the views, a preset, a host state restore, and MIDI mapped to the parameter (from
// the host's track inside a block, and from a controller input through the pump), also while the
// host renders offline and MIDI's moves wait to be told. The audio callback reads the parameters
// only when one moved, so a route that moved one unnoticed would leave the old sound playing.
#include "MappingFixture.h"

#include <functional>

namespace
{
    class ParameterRoutes : public MappingFixture
    {
    protected:
        void block (const juce::MidiBuffer& midi = {})
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            auto copy = midi;
            p().processBlock (buffer, copy);
        }

        /** The host renders offline from here on: MIDI's moves are not told until it stops. */
        void renderOffline()
        {
            p().setNonRealtime (true);
            block();
        }

        /** The host renders in real time again, a second later, and the pump tells it of MIDI's moves. */
        void renderInRealTime()
        {
            p().setNonRealtime (false);
            clock.advance (1500.0);
            pump();
        }

        void controlFromHost (int cc, int value)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), 17);
            block (midi);
        }

        float plain (const char* id) { return plainValueOf (p(), id); }
    };

    struct Route
    {
        const char* name;
        std::function<void (const char* id, float plain)> move;
        bool toldLater = false;   // the host (and the board) hear of it once rendering is real-time again
    };

    qarn::MidiMapping mappingTo (int cc, const char* id)
    {
        const auto target = juce::String ("param:") + id;
        return { 0, cc, target, target, "", "" };
    }

    /** The controller value a continuous mapping turns into the plain value, on a 0..1 range. */
    int controllerFor (float plain)
    {
        return juce::roundToInt (plain * 127.0f);
    }
}

TEST_F (ParameterRoutes, EveryRouteOfAChangeReachesTheVoiceAndTheBoardByTheNextBlock)
{
    const Route routes[] = {
        { "the host's automation on its audio thread", [this] (const char* id, float value)
          {
              // JUCE's VST3 wrapper stores the host's value and tells the listeners on the audio thread.
              auto* parameter = parameterById (p(), id);
              const auto normalised = parameter->convertTo0to1 (value);
              parameter->setValue (normalised);
              parameter->sendValueChangedMessageToListeners (normalised);
          } },
        { "the views", [this] (const char* id, float value)
          { p().setParameterPlainValue (id, value); } },
        { "the views while the host renders offline", [this] (const char* id, float value)
          {
              renderOffline();
              p().setParameterPlainValue (id, value);
          },
          true },
        { "a preset", [this] (const char* id, float value)
          {
              qarn::presets::Preset preset;
              preset.name = "Routes";
              preset.kind = qarn::presets::Kind::everything;
              preset.values = { { id, value } };
              p().applyPreset (preset);
          } },
        { "a host state restore", [this] (const char* id, float value)
          {
              auto other = makeProcessor (juce::AudioProcessor::wrapperType_Standalone, clock, ports);
              other->setParameterPlainValue (id, value);
              const auto state = stateOf (*other);
              p().setStateInformation (state.getData(), static_cast<int> (state.getSize()));
          } },
        { "a controller on the host's track, inside a block", [this] (const char* id, float value)
          {
              p().setMappings ({ mappingTo (20, id) }, false);
              pump();
              controlFromHost (20, controllerFor (value));
          },
          true },
        { "a controller input through the pump while the host renders offline", [this] (const char* id, float value)
          {
              p().setMappings ({ mappingTo (21, id) }, false);
              renderOffline();
              control ("ctl-1", 1, 21, controllerFor (value));
              pump();
          },
          true },
    };

    for (const auto& route : routes)
        for (const auto* id : { "resonance", "stompMix" })
        {
            SCOPED_TRACE (testing::Message() << route.name << ", " << id);
            block();
            const auto before = plain (id);
            route.move (id, before < 0.5f ? 0.9f : 0.1f);
            ASSERT_NE (plain (id), before) << "the route moved the parameter";

            block();
            EXPECT_FLOAT_EQ (ProcessorTestAccess::voiceSettings (p()).resonance, plain ("resonance")) << "the voice plays the new value";

            if (route.toldLater)
                renderInRealTime();
            block();
            EXPECT_FLOAT_EQ (ProcessorTestAccess::boardSettings (p()).mix, plain ("stompMix")) << "the board runs with the new value";

            p().setMappings ({}, false);
            pump();
        }
}
