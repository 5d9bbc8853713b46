// What several fuzz targets share: JUCE started once for the run, a private home folder, and the
// comparisons that say where two values differ.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qarn::fuzz
{
    /** Starts JUCE's message manager on the calling thread once for the whole run; it is never
        shut down, since the run ends by exiting. */
    void startJuce();

    /** A fresh folder of this run that HOME points at (XDG_CONFIG_HOME unset), made once and
        removed at exit, so that no target reads or writes the user's settings or documents. */
    juce::File privateHome();

    /** A folder of this process alone for the files a target writes, made once and removed at
        exit; targets run side by side never share one. */
    juce::File scratchFolder();

    /** The input as a juce::String of raw UTF-8 bytes, the widest text a caller can hold: up to
        the first zero byte, broken sequences and all. */
    juce::String rawText (const std::uint8_t* data, std::size_t size);

    /** The input as the text a file of those bytes reads as (loadXmlFileText). */
    juce::String fileText (const std::uint8_t* data, std::size_t size);

    /** The input as a byte vector. */
    std::vector<std::uint8_t> bytesOf (const std::uint8_t* data, std::size_t size);

    /** At most the first 2000 characters of a text, for failure messages. */
    std::string shown (const juce::String& text);
}
