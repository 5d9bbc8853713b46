// Paint cost of the whole editor window, every panel in it, at its initial and its largest size,
// on the real processor, in the panel look: with the empty initial pattern and with a busy one.
#include "PaintBench.h"

#include "processor/PluginProcessor.h"
#include "support/TempHome.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/support/BusyPattern.h"

#include <memory>

namespace
{
    /** range(0) x range(1): the editor's size; range(2): 1 paints the busy pattern. */
    void wholeEditor (benchmark::State& state)
    {
        qarn::test::TempHome home;   // the processor opens its settings folder as it is made
        const auto look = qarn::ui::sharedPanelLookAndFeel();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto processor = std::make_unique<VantorelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        if (state.range (2) != 0)
            qarn::test::loadBusyPattern (*processor);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        editor->setSize (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));

        qarn::bench::runPaintBenchmark (state, *editor);
        state.counters["share_of_16ms"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.016,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        editor.reset();
    }
}

BENCHMARK (wholeEditor)
    ->ArgNames ({ "w", "h", "busy" })
    ->Args ({ 1120, 904, 0 })
    ->Args ({ 2400, 1800, 0 })
    ->Args ({ 1120, 904, 1 })
    ->Args ({ 2400, 1800, 1 })
    ->Unit (benchmark::kMillisecond);
