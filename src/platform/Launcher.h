// Hands files and links to the desktop: the web browser, the file's default program, the file
// manager. Tests put a logging form in place, so that nothing outside the test program starts.
#pragma once

#include "platform/Clock.h"
#include "platform/Replacement.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace qarn::platform
{
    /** Opens links and files with the programs the desktop chooses. Threads: message thread. */
    class Launcher
    {
    public:
        /** Whether a program took the link or file; runs on the message thread after the call
            that handed it over has returned. May be empty. */
        using Outcome = std::function<void (bool opened)>;

        virtual ~Launcher() = default;

        /** A web or "mailto:" link in the default browser or mail program. */
        virtual void openUrl (const juce::URL& url, Outcome outcome) = 0;

        /** A file with the program the desktop opens its kind with; not opened when it is missing. */
        virtual void openFile (const juce::File& file, Outcome outcome) = 0;

        /** Shows the file (or folder) in the file manager. */
        virtual void revealFile (const juce::File& file) = 0;

        /** The launcher in use now: the desktop's unless a ScopedUse put another in place. */
        static Launcher& active();

        /** Puts another launcher in place for its lifetime (tests). */
        using ScopedUse = Replacement<Launcher>::ScopedUse;
    };

    /** The desktop's opener, xdg-open, run as a child process of its own session: no shell, the
        address one argument as it stands. xdg-open ends once it has handed the address on, with
        status 0 when a program took it. Not opened: no xdg-open in the search path, one that could
        not start, or one that ended with another status or by a signal. One still running
        waitMs after its start (on some desktops it runs the browser until that closes) counts as
        opened, and what it ends with later is not told. The children are looked at every pollMs;
        the limit reads the clock.
        Threads: message thread. */
    class XdgOpenLauncher final : public Launcher,
                                  private juce::Timer
    {
    public:
        static constexpr double waitMs = 10000.0;
        static constexpr int pollMs = 100;

        /** searchPath: the folders to look for xdg-open in, separated by ":", as PATH. The clock
            must outlive the launcher. */
        explicit XdgOpenLauncher (const Clock& clock, juce::String searchPath = {});
        /** Leaves running children alone; their outcomes are not told. */
        ~XdgOpenLauncher() override;

        void openUrl (const juce::URL& url, Outcome outcome) override;
        void openFile (const juce::File& file, Outcome outcome) override;
        void revealFile (const juce::File& file) override;

        /** One look at the children, as the timer makes it. */
        void poll();
        /** The children not yet ended (also those whose outcome was told at the limit). */
        int runningChildren() const noexcept { return static_cast<int> (runs.size()); }

    private:
        struct Run
        {
            int pid = 0;
            double startedMs = 0.0;
            Outcome outcome;   // empty once told
        };

        void launch (const juce::String& address, Outcome outcome);
        void timerCallback() override { poll(); }

        const Clock& clock;
        const juce::String searchPath;
        std::vector<Run> runs;

        JUCE_DECLARE_NON_COPYABLE (XdgOpenLauncher)
    };

    /** Opens nothing: it writes down every call, in order, and tells each outcome `answer`, after
        the call has returned. */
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

            bool operator== (const Call&) const = default;
        };

        void openUrl (const juce::URL& url, Outcome outcome) override;
        void openFile (const juce::File& file, Outcome outcome) override;
        void revealFile (const juce::File& file) override;

        std::vector<Call> calls;
        bool answer = true;
    };
}
