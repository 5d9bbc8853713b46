// Paint cost of the synth panel at the editor's second-row size and of the filter and distortion
// overlay over an editor's lower area, on the real processor, in the panel look.
#include "PaintBench.h"

#include "processor/PluginProcessor.h"
#include "support/TempHome.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/sound/SoundModelPage.h"
#include "ui/sound/SynthPanel.h"

#include <functional>

namespace
{
    /** Builds the view for a fresh processor in a private home, sizes it and measures its paint. */
    template <typename View>
    void paintView (benchmark::State& state, int width, int height, std::function<void (VantorelAudioProcessor&, View&)> setUp = {})
    {
        qarn::test::TempHome home;   // the processor opens its settings folder as it is made
        const auto look = qarn::ui::sharedPanelLookAndFeel();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto processor = std::make_unique<VantorelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        auto view = std::make_unique<View> (*processor);
        view->setSize (width, height);
        if (setUp != nullptr)
            setUp (*processor, *view);
        qarn::bench::runPaintBenchmark (state, *view);
    }

    void synthPanel (benchmark::State& state)
    {
        // Both controller modes: every filter knob draws its rings.
        paintView<qarn::ui::SynthPanel> (state, 840, 112, [] (VantorelAudioProcessor& p, qarn::ui::SynthPanel& panel)
                                         {
            p.setTd3Controller (true);
            p.setTb03Controller (true);
            panel.timerCallback(); });
    }

    void soundModelOverlay (benchmark::State& state)
    {
        paintView<qarn::ui::SoundModelOverlay> (state, 1120, 400);
    }
}

BENCHMARK (synthPanel)->Unit (benchmark::kMicrosecond);
BENCHMARK (soundModelOverlay)->Unit (benchmark::kMicrosecond);
