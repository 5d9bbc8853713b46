// The unit strip on the real processor and the simulated TD-3-MO, with the processor's manual
// clock: a strip on a board outside any window, or the strip of a whole editor window.
#pragma once

#include "ui/sound/SoundPanelSupport.h"
#include "ui/support/UiFixture.h"

#include "support/Td3moSimulator.h"
#include "transfers/DeviceController.h"
#include "ui/librarian/UnitStrip.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/window/PluginEditor.h"

#include <memory>

namespace qarn::test
{
    using device::DeviceRunState;

    class UnitStripFixture : public UiFixture
    {
    protected:
        UnitStripFixture() { unit.setLatencyMs (10.0); }

        ~UnitStripFixture() override
        {
            strip.reset();
            editorInstance.reset();
            UiDriver::pumpPending();
        }

        /** A strip of the given size on a board that is not in a window; the simulated unit is
            plugged in first, so the strip's controller opens its ports. */
        ui::UnitStrip& makeStrip (int width = 698, int height = 82)
        {
            strip.reset();
            UiDriver::pumpPending();
            strip = std::make_unique<ui::UnitStrip> (processor());
            board.setSize (juce::jmax (width, 1), juce::jmax (height, 1));
            board.addAndMakeVisible (*strip);
            strip->setBounds (0, 0, width, height);
            UiDriver::pumpPending();
            return *strip;
        }

        /** The editor window at 1120 x 904 and its pattern editor's strip. */
        VantorelAudioProcessorEditor& editor()
        {
            if (editorInstance == nullptr)
            {
                editorInstance.reset (static_cast<VantorelAudioProcessorEditor*> (processor().createEditor()));
                editorInstance->setSize (1120, 904);
                UiDriver::pumpPending();
            }
            return *editorInstance;
        }

        ui::UnitStrip& editorStrip() { return editor().getPatternEditor().unitStrip; }

        device::DeviceConnection& link() { return processor().getDeviceConnection(); }

        /** One turn: posted steps run, the clock moves, the unit answers what is due and the link
            delivers it and looks at its time-out. */
        void turn (double ms = 10.0)
        {
            UiDriver::pumpPending();
            processorClock.advance (ms);
            ASSERT_TRUE (unit.settle());
            UiDriver::pumpPending();
            link().checkReplyTimeout();
            UiDriver::pumpPending();
        }

        /** Turns until the controller is idle with no reply awaited, or has a question open. */
        bool runUntilQuiet (device::DeviceController& controller, int maxTurns = 20000)
        {
            for (int i = 0; i < maxTurns; ++i)
            {
                turn();
                if (controller.isQuestionOpen() || (controller.runState() == DeviceRunState::Idle && ! link().isWaitingForReply()))
                    return true;
            }
            return false;
        }

        /** Sets the modifier keys and lets the strip's Alt watch take one look. */
        static void holdAlt (ui::UnitStrip& s, bool down)
        {
            juce::ModifierKeys::currentModifiers = down ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys();
            s.getAltWatch().timerCallback();
        }

        Td3moSimulator unit { ports, processorClock };
        Board board;
        std::unique_ptr<VantorelAudioProcessorEditor> editorInstance;
        std::unique_ptr<ui::UnitStrip> strip;
    };
}
