// The session tree in the form the host stores: JUCE's binary XML wrapper.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qarn
{
    /** Writes the tree as XML inside JUCE's binary wrapper. A tree that gives no XML leaves the
        block as it was and says so in one sentence. Any thread. */
    [[nodiscard]] bool writeSessionBlock (const juce::ValueTree& tree, juce::MemoryBlock& block, juce::String& problem);
}
