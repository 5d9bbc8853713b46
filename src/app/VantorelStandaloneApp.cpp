/*
 * Starts and ends the standalone program. Initialisation builds the window, then the audio
 * fallback from the window's plug-in holder, then the signal handling, and shutdown takes them
 * down in reverse before it writes the settings. Quit requests, including those from signals, meet
 * in systemRequestedQuit(), which saves the processor's state and then either quits or dismisses
 * what is modal and comes back later.
 */
#include "app/VantorelStandaloneApp.h"

#include "storage/SettingsFolder.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

VantorelStandaloneApp::VantorelStandaloneApp()
    : applicationName ("Vantorel")
{
    // Before the program's own settings file is first opened: it may be one of the moved files.
    qarn::moveLegacySettings();
    appProperties.setStorageParameters (qarn::settingsOptions ("Standalone"));
}

VantorelStandaloneApp::~VantorelStandaloneApp() = default;

void VantorelStandaloneApp::initialise (const juce::String&)
{
    // The false leaves the settings file with appProperties, so the window only borrows it and has
    // to go first.
    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(), juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        appProperties.getUserSettings(), false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>());
    mainWindow->setVisible (true);

    // Made after the holder added its own callback to the device manager, as the fallback needs.
    auto& holder = *mainWindow->pluginHolder;
    audioFallback = std::make_unique<qarn::platform::AudioOutputFallback> (
        holder.deviceManager, holder.player, qarn::platform::Clock::machine(), holder.getNumOutputChannels(),
        [news = audioOutputNews] (bool silent)
        { news->setSilent (silent); });

    quitSignals = std::make_unique<qarn::app::QuitSignals> ([this]
                                                            { systemRequestedQuit(); });
}

void VantorelStandaloneApp::shutdown()
{
    // First to go, because its callback holds a bare this and would act on a program half taken
    // down.
    quitSignals.reset();
    // The silent device stops before the processor goes.
    audioFallback.reset();
    mainWindow.reset();
    // Last, so that values the window stores while it closes are written too.
    appProperties.saveIfNeeded();
}

void VantorelStandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // The lambda captures nothing and looks the application up again, since it may have ended
        // within the 100 ms.
        juce::Timer::callAfterDelay (100, []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit(); });
        return;
    }
    quit();
}

START_JUCE_APPLICATION (VantorelStandaloneApp)
