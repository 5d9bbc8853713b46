// The maker's addresses that the about page and the options menu open, where the manual lies on
// this computer, and the message when no program opens a link. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

    /** The address as a person copies it: a "mailto:" link's e-mail address, else the link. */
    juce::String copyableAddress (const juce::URL& address);

    /** Hands the link to the launcher; when no program opens it, asker's window says so with
        showCouldNotOpen, unless asker is gone by then. */
    void openAddress (juce::Component& asker, const juce::URL& address);

    /** "Could not open " + the copyable address + ". Copy it from here:", with the address in a
        field that selects and copies but takes no typing, and "OK". */
    void showCouldNotOpen (juce::Component* asker, const juce::URL& address);
}
