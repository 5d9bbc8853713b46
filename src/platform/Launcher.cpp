// The desktop's launcher through JUCE, the logging one, and the switch between them.
#include "platform/Launcher.h"

#include <atomic>

namespace qarn::platform
{
    namespace
    {
        class DesktopLauncher final : public Launcher
        {
        public:
            bool openUrl (const juce::URL& url) override { return url.launchInDefaultBrowser(); }
            bool openFile (const juce::File& file) override { return file.startAsProcess(); }
            void revealFile (const juce::File& file) override { file.revealToUser(); }
        };

        std::atomic<Launcher*> replacement { nullptr };
    }

    Launcher& Launcher::active()
    {
        if (auto* launcher = replacement.load (std::memory_order_acquire))
            return *launcher;

        static DesktopLauncher desktop;
        return desktop;
    }

    Launcher::ScopedUse::ScopedUse (Launcher& launcher)
        : previous (replacement.exchange (&launcher, std::memory_order_acq_rel))
    {
    }

    Launcher::ScopedUse::~ScopedUse()
    {
        replacement.store (previous, std::memory_order_release);
    }

    bool LoggingLauncher::openUrl (const juce::URL& url)
    {
        calls.push_back ({ Kind::url, url.toString (true) });
        return answer;
    }

    bool LoggingLauncher::openFile (const juce::File& file)
    {
        calls.push_back ({ Kind::file, file.getFullPathName() });
        return answer;
    }

    void LoggingLauncher::revealFile (const juce::File& file)
    {
        calls.push_back ({ Kind::reveal, file.getFullPathName() });
    }
}
