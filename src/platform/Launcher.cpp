// The desktop's launcher through JUCE, the logging one, and the switch between them.
#include "platform/Launcher.h"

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
    }

    Launcher& Launcher::active()
    {
        if (auto* launcher = Replacement<Launcher>::current())
            return *launcher;

        static DesktopLauncher desktop;
        return desktop;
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
