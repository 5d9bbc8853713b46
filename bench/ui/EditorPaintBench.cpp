// Paint cost of the whole editor window, every panel in it, at its initial and its largest size,
// on the real processor, in the panel look.
#include "PaintBench.h"

#include "processor/PluginProcessor.h"
#include "support/TempHome.h"
#include "ui/shell/PanelLookAndFeel.h"

#include <memory>

namespace
{
    void wholeEditor (benchmark::State& state)
    {
        qarn::test::TempHome home;   // the processor opens its settings folder as it is made
        const auto look = qarn::ui::sharedPanelLookAndFeel();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto processor = std::make_unique<VantorelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        editor->setSize (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));

        qarn::bench::runPaintBenchmark (state, *editor);
        state.counters["share_of_16ms"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.016,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        editor.reset();
    }
}

BENCHMARK (wholeEditor)->Args ({ 1120, 904 })->Args ({ 2400, 1800 })->Unit (benchmark::kMillisecond);
