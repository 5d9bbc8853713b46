// The session tree in the form the host stores: JUCE's binary XML wrapper.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace qarn
{
    /** What writing the session block gives: the block, or no block and one sentence that begins
        "Session state: ". */
    struct [[nodiscard]] SessionBlockResult
    {
        std::optional<juce::MemoryBlock> block;   // present exactly when the tree gave XML
        juce::String problem;                     // empty when written
    };

    /** Writes the tree as XML inside JUCE's binary wrapper; a tree that gives no XML gives no
        block. Any thread. */
    SessionBlockResult writeSessionBlock (const juce::ValueTree& tree);
}
