// A parameter tree "Parameters" built from the processor's layout (its own 45 parameters and
// the pedal board's 40) on a small stand-in processor, for tests and benchmarks that need the
// real ids, ranges and texts without a whole processor.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/Parameters.h"

namespace qarn::test
{
    /** The least processor a parameter tree can live on. */
    class ParameterHost : public juce::AudioProcessor
    {
    public:
        const juce::String getName() const override { return "ParameterHost"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };

    /** The tree with its own live calibration (250..2500 Hz) and sound model (classic filter). */
    struct ParameterTree
    {
        std::shared_ptr<params::CalibrationLive> calibration = std::make_shared<params::CalibrationLive>();
        std::shared_ptr<params::SoundModelLive> soundModel = std::make_shared<params::SoundModelLive>();
        ParameterHost host;
        juce::AudioProcessorValueTreeState tree { host, nullptr, "Parameters",
                                                  params::createParameterLayout (calibration, soundModel) };

        juce::RangedAudioParameter& parameter (const char* id) const
        {
            auto* p = tree.getParameter (id);
            if (p == nullptr)
                throw std::logic_error (std::string ("no parameter ") + id);
            return *p;
        }

        /** The current value in the parameter's own units (a choice's index, 0 or 1 for a switch). */
        float plain (const char* id) const
        {
            return params::denormalisedValue (parameter (id));
        }

        /** Sets a value in the parameter's own units, as a host would. */
        void set (const char* id, float plainValue)
        {
            auto& p = parameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        }

        /** The text a host shows for a value in the parameter's own units. */
        juce::String textFor (const char* id, float plainValue)
        {
            auto& p = parameter (id);
            return p.getText (p.convertTo0to1 (plainValue), 0);
        }

        /** The value in the parameter's own units that typed text stores. */
        float valueForText (const char* id, const juce::String& text)
        {
            auto& p = parameter (id);
            p.setValueNotifyingHost (p.getValueForText (text));
            return params::denormalisedValue (p);
        }
    };
}
