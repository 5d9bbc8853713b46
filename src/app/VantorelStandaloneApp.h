// The application object of the standalone program: the settings move, the program's own
// settings file and JUCE's standalone window, which makes the processor and shows the editor.
#pragma once

#include "app/QuitSignals.h"
#include "platform/AudioOutputFallback.h"
#include "processor/AudioOutputNews.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
    class StandaloneFilterWindow;
}

/** Several may run at once; they share the settings folder. The window's plug-in holder saves the
    processor's state under "filterState" in the program's settings on every quit request, and a
    quit request while something is modal dismisses it and asks again 100 ms later. While no audio
    output plays, the processor runs on a silent device of the program's own, and the editor says
    so. */
class VantorelStandaloneApp : public juce::JUCEApplication
{
public:
    VantorelStandaloneApp();
    ~VantorelStandaloneApp() override;

    const juce::String getApplicationName() override { return applicationName; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    juce::String applicationName;
    juce::ApplicationProperties appProperties;
    std::shared_ptr<qarn::AudioOutputNews> audioOutputNews = qarn::AudioOutputNews::shared();
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<qarn::platform::AudioOutputFallback> audioFallback;   // goes before the window
    std::unique_ptr<qarn::app::QuitSignals> quitSignals;

    JUCE_DECLARE_NON_COPYABLE (VantorelStandaloneApp)
};
