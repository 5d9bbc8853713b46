// Paint cost of the whole pattern editor panel (transport bar, unit strip, octave grid, roll,
// lanes and tools panel) with a pattern, locks, mutes and a play column, at its sizes in a
// 1120 x 904 editor (1096 x 722) and in a 2400 x 1800 one (2376 x 1618).
#include "PaintBench.h"

#include "processor/PluginProcessor.h"
#include "support/TempHome.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/support/BusyPattern.h"

#include <memory>

namespace
{
    /** range(0) x range(1): the panel's size. */
    void wholePatternEditor (benchmark::State& state)
    {
        const auto look = qarn::ui::sharedPanelLookAndFeel();
        qarn::test::TempHome home;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto processor = std::make_unique<VantorelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        qarn::test::loadBusyPattern (*processor);

        auto panel = std::make_unique<qarn::ui::PatternEditor> (*processor);
        panel->setSize (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
        panel->refresh();
        panel->timerCallback();
        qarn::bench::runPaintBenchmark (state, *panel);
        panel.reset();
    }
}

BENCHMARK (wholePatternEditor)->Args ({ 1096, 722 })->Args ({ 2376, 1618 })->Unit (benchmark::kMillisecond);
