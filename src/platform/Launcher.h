// Hands files and links to the desktop: the web browser, the file's default program, the file
// manager. Tests put a logging form in place, so that nothing outside the test program starts.
#pragma once

#include "platform/Replacement.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace qarn::platform
{
    /** Opens links and files with the programs the desktop chooses. Threads: message thread. */
    class Launcher
    {
    public:
        virtual ~Launcher() = default;

        /** A web or "mailto:" link in the default browser or mail program; false when the
            desktop refused it. */
        virtual bool openUrl (const juce::URL& url) = 0;

        /** A file with the program the desktop opens its kind with; false when that failed. */
        virtual bool openFile (const juce::File& file) = 0;

        /** Shows the file (or folder) in the file manager. */
        virtual void revealFile (const juce::File& file) = 0;

        /** The launcher in use now: the desktop's unless a ScopedUse put another in place. */
        static Launcher& active();

        /** Puts another launcher in place for its lifetime (tests). */
        using ScopedUse = Replacement<Launcher>::ScopedUse;
    };

    /** Opens nothing: it writes down every call, in order, and answers with `answer`. */
    class LoggingLauncher final : public Launcher
    {
    public:
        enum class Kind
        {
            url,
            file,
            reveal
        };

        struct Call
        {
            Kind kind = Kind::url;
            juce::String target;   // the URL as text, or the file's full path

            bool operator== (const Call& other) const { return kind == other.kind && target == other.target; }
        };

        bool openUrl (const juce::URL& url) override;
        bool openFile (const juce::File& file) override;
        void revealFile (const juce::File& file) override;

        std::vector<Call> calls;
        bool answer = true;
    };
}
