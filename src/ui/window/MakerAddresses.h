// The maker's addresses that the about page and the options menu open, and where the manual lies
// on this computer. Message thread.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace qarn::ui
{
    inline constexpr const char* makerDomain = "kalvex.audio";
    inline constexpr const char* makerWebsite = "https://kalvex.audio";
    inline constexpr const char* supportAddress = "support@kalvex.audio";
    inline constexpr const char* onlineManual = "https://kalvex.audio/vantorel/manual";

    /** The computer's common application-data folder. Tests put a folder of their own in its place
        for the life of a ScopedFolder. */
    juce::File commonApplicationDataFolder();

    class ScopedCommonDataFolder
    {
    public:
        explicit ScopedCommonDataFolder (juce::File folder);
        ~ScopedCommonDataFolder();

    private:
        juce::File previous;
        bool hadPrevious = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedCommonDataFolder)
    };

    /** "Vantorel Manual.pdf" in "Kalvex/Vantorel" inside the common application-data folder. */
    juce::File localManualFile();
}
