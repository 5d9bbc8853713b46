// The whole editor window on the real processor, as the paint benchmarks of the window build it:
// in a private home, in the panel look, with the empty initial pattern or the busy one.
#pragma once

#include "processor/PluginProcessor.h"
#include "support/TempHome.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/support/BusyPattern.h"
#include "ui/window/PluginEditor.h"

#include <memory>

namespace qarn::bench
{
    struct BenchEditor
    {
        /** The window at the size, as the standalone program makes it. */
        BenchEditor (int width, int height, bool busyPattern)
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
            processor = std::make_unique<VantorelAudioProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            if (busyPattern)
                test::loadBusyPattern (*processor);
            editor.reset (static_cast<VantorelAudioProcessorEditor*> (processor->createEditor()));
            editor->setSize (width, height);
            // Shown, as in a window: a hidden component passes no repaint up to its parent.
            editor->setVisible (true);
        }

        ~BenchEditor() { editor.reset(); }

        test::TempHome home;   // the processor opens its settings folder as it is made
        std::shared_ptr<ui::PanelLookAndFeelInstall> look = ui::sharedPanelLookAndFeel();
        std::unique_ptr<VantorelAudioProcessor> processor;
        std::unique_ptr<VantorelAudioProcessorEditor> editor;
    };
}
