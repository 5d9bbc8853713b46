// Stands in for a host listening to a processor: counts the change notices that carry one flag.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qarn::test
{
    /** Counts the audioProcessorChanged calls whose details have the given flag set, for example
        &juce::AudioProcessorListener::ChangeDetails::latencyChanged. Parameter changes are not
        counted. Header only: the host test program compiles its own JUCE modules. */
    template <bool juce::AudioProcessorListener::ChangeDetails::*flag>
    struct HostChangeCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.*flag)
                ++count;
        }

        int count = 0;
    };
}
