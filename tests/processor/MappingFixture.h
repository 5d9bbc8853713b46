// The standalone processor with a controller input and a pad input plugged in, for the tests of
// the mappings, the dispatch of controller events, learning and the port watch. The test feeds
// the inputs as their MIDI threads would, runs the host's blocks and turns the pump by hand.
#pragma once

#include "ProcessorFixture.h"

#include <vector>

/** What reached the editor's side of the mappings. */
struct HeardControls : VantorelAudioProcessor::MidiControlListener
{
    struct Heard
    {
        juce::String target;
        float value = 0.0f;
        bool press = false;
        bool operator== (const Heard&) const = default;
    };

    void midiControl (const juce::String& target, float value, bool press) override { heard.push_back ({ target, value, press }); }

    std::vector<Heard> take() { return std::exchange (heard, {}); }

    std::vector<Heard> heard;
};

class MappingFixture : public ProcessorFixture
{
protected:
    MappingFixture()
    {
        ports.plugInput ("Knobs", "ctl-1");
        ports.plugInput ("Pads", "pads-1");
        ProcessorTestAccess::reopenPorts (p());
        EXPECT_TRUE (p().openControllerInput ({ "Knobs", "ctl-1" }, false));
        p().addMidiControlListener (&controls);
        p().prepareToPlay (48000.0, blockSize);
        forgetNotices();
    }

    ~MappingFixture() override { p().removeMidiControlListener (&controls); }

    /** One turn of the 20 ms pump. */
    void pump() { ProcessorTestAccess::runPumpTurn (p()); }

    /** A control change or a note-on from the input with that identifier, on its MIDI thread. */
    void control (const char* input, int channel, int cc, int value)
    {
        ports.feed (input, juce::MidiMessage::controllerEvent (channel, cc, value));
    }
    void note (const char* input, int channel = 1) { ports.feed (input, juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 100)); }

    /** One block of the host with the control change in its MIDI. */
    void fromHost (int channel, int cc, int value)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 0);
        p().processBlock (buffer, midi);
    }

    float value (const char* id) { return parameterById (p(), id)->getValue(); }
    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (auto* parameter : p().getParameters())
            values.push_back (parameter->getValue());
        return values;
    }
    void setValue (const char* id, float normalised) { parameterById (p(), id)->setValueNotifyingHost (normalised); }

    static constexpr int blockSize = 64;
    HeardControls controls;
};
