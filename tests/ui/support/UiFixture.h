// The fixture of every GUI test: a private home, virtual MIDI ports, the panel look, the test
// responders for menus and file choosers, a logging launcher, the driver, and the real
// processor made as a chosen wrapper makes it.
//
// A test derives from UiFixture, builds the real components (or makeEditor for a host), puts
// the window on the desktop with OnDesktop when mouse or keys must go through the peer, drives
// them with `driver`, runs posted calls with UiDriver::pumpPending or pumpUntil, answers menus
// and choosers through `menus` and `choosers`, reads `launcher.calls`, calls timer callbacks
// itself after moving a ManualClock, and checks writeSnapshot's image with pixelNear.
#pragma once

#include <gtest/gtest.h>

#include "platform/Launcher.h"
#include "platform/VirtualMidiPorts.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/kit/PanelPalette.h"
#include "ui/support/Snapshots.h"
#include "ui/support/TestResponders.h"
#include "ui/support/UiDriver.h"

#include <memory>

namespace qarn::test
{
    /** The processor as the wrapper makes it, on the given clock and ports (both outlive it); the
        wrapper type is set for this construction only. */
    inline std::unique_ptr<VantorelAudioProcessor> makeProcessorAs (juce::AudioProcessor::WrapperType wrapper,
                                                                    platform::Clock& clock, platform::MidiPorts& ports)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto processor = std::make_unique<VantorelAudioProcessor> (clock, ports);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }

    /** A plain component painted in its panel colour, to hold controls for a snapshot. */
    class Board : public juce::Component
    {
    public:
        explicit Board (juce::Colour colour = ui::PanelPalette::panel)
            : fill (colour) {}
        void paint (juce::Graphics& g) override { g.fillAll (fill); }

        juce::Colour fill;
    };

    class UiFixture : public testing::Test
    {
    protected:
        UiFixture() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }

        ~UiFixture() override
        {
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
            UiDriver::pumpPending();
        }

        /** The processor, made on first use as the standalone program makes it. */
        VantorelAudioProcessor& processor()
        {
            if (processorInstance == nullptr)
                processorInstance = makeProcessorAs (juce::AudioProcessor::wrapperType_Standalone, processorClock, ports);
            return *processorInstance;
        }

        /** The processor's own editor at the given size; the caller owns it. */
        std::unique_ptr<juce::AudioProcessorEditor> makeEditor (int width, int height)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor().createEditor());
            editor->setSize (width, height);
            return editor;
        }

        TempHome home;
        platform::ManualClock processorClock;
        platform::VirtualMidiPorts ports { processorClock };
        platform::LoggingLauncher launcher;
        platform::Launcher::ScopedUse launcherInUse { launcher };
        TestMenus menus;
        TestFileChoosers choosers;
        std::shared_ptr<ui::PanelLookAndFeelInstall> look = ui::sharedPanelLookAndFeel();
        UiDriver driver;
        std::unique_ptr<VantorelAudioProcessor> processorInstance;
    };
}
