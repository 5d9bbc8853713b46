// A processor made as a given wrapper would make it, with a private home, a manual clock and
// virtual MIDI ports.
#pragma once

#include <gtest/gtest.h>

#include "ProcessorTestAccess.h"
#include "platform/Clock.h"
#include "platform/VirtualMidiPorts.h"
#include "support/TempHome.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

/** Counts the processor's change broadcasts; flush() delivers a pending one at once. */
struct BroadcastCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    /** How many broadcasts were delivered since the last call. */
    int flush (juce::ChangeBroadcaster& source)
    {
        source.dispatchPendingMessages();
        const auto n = count;
        count = 0;
        return n;
    }

    int count = 0;
};

/** The processor's parameter with that id, or nullptr. */
inline juce::RangedAudioParameter* parameterById (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->paramID == id)
                return ranged;
    return nullptr;
}

/** The parameter's value in its own units; NaN for an unknown id. */
inline float plainValueOf (juce::AudioProcessor& processor, const juce::String& id)
{
    const auto* parameter = parameterById (processor, id);
    return parameter != nullptr ? qarn::params::denormalisedValue (*parameter) : std::numeric_limits<float>::quiet_NaN();
}

/** The block the processor hands the host to save. */
inline juce::MemoryBlock stateOf (VantorelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Sixteen octave bands of one value. */
inline std::array<std::int8_t, 16> bands (std::int8_t value)
{
    std::array<std::int8_t, 16> result {};
    result.fill (value);
    return result;
}

/** Ports with nothing plugged in, for a processor whose test opens none. */
inline qarn::platform::VirtualMidiPorts& unpluggedPorts()
{
    static qarn::platform::VirtualMidiPorts ports;
    return ports;
}

/** A processor as the wrapper makes it, on the given clock and ports (both outlive it). */
inline std::unique_ptr<VantorelAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper,
                                                              qarn::platform::Clock& clock = qarn::platform::Clock::machine(),
                                                              qarn::platform::MidiPorts& ports = unpluggedPorts())
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<VantorelAudioProcessor> (clock, ports);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

class ProcessorFixture : public testing::Test
{
protected:
    ProcessorFixture()
    {
        processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone, clock, ports);
        processor->addChangeListener (&broadcasts);
    }

    ~ProcessorFixture() override { processor->removeChangeListener (&broadcasts); }

    VantorelAudioProcessor& p() { return *processor; }

    /** Whether the last operations broadcast and asked to mark the host dirty; resets both. */
    bool broadcast() { return broadcasts.flush (*processor) > 0; }
    bool markedDirty()
    {
        const auto requested = ProcessorTestAccess::hostDirtyRequested (*processor);
        ProcessorTestAccess::forgetHostDirtyRequest (*processor);
        return requested;
    }
    void forgetNotices()
    {
        broadcast();
        markedDirty();
    }

    qarn::test::TempHome home;
    qarn::platform::ManualClock clock;
    qarn::platform::VirtualMidiPorts ports { clock };
    BroadcastCounter broadcasts;
    std::unique_ptr<VantorelAudioProcessor> processor;
};
