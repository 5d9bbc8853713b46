// Paint cost of the pedal board at its design size and of the pedal-board overlay at its largest
// scale, and the cost of one refresh of the overlay reported as the share of its 33 ms period it
// takes (counter "share_of_33ms"), on the real processor with a pedal in every slot.
#include "PaintBench.h"

#include "processor/PluginProcessor.h"
#include "sound/stomp/BoardParams.h"
#include "support/TempHome.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/sound/stomp/BoardView.h"
#include "ui/sound/stomp/PedalboardOverlay.h"

#include <memory>

namespace
{
    /** A processor in a private home whose board holds six pedals, two before the filter. */
    struct FullBoard
    {
        FullBoard()
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
            processor = std::make_unique<VantorelAudioProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            auto& board = processor->getBoardHost();
            const int types[] = { 1, 5, 14, 8, 2, 15 };
            for (int slot = 0; slot < 6; ++slot)
                board.setSlotType (slot, types[slot]);
            board.setValue (stomp::boardRow::split, 2.0f);
        }

        qarn::test::TempHome home;   // the processor opens its settings folder as it is made
        std::shared_ptr<qarn::ui::PanelLookAndFeelInstall> look = qarn::ui::sharedPanelLookAndFeel();
        std::unique_ptr<VantorelAudioProcessor> processor;
    };

    void boardView (benchmark::State& state)
    {
        FullBoard rig;
        qarn::ui::BoardView view (rig.processor->getBoardHost());
        view.pollState();
        qarn::bench::runPaintBenchmark (state, view);
    }

    void pedalboardOverlay (benchmark::State& state)
    {
        FullBoard rig;
        qarn::ui::PedalboardOverlay overlay (*rig.processor);
        overlay.setSize (1713, 675);   // scale 1.25
        qarn::bench::runPaintBenchmark (state, overlay);
    }

    void pedalboardPoll (benchmark::State& state)
    {
        FullBoard rig;
        qarn::ui::PedalboardOverlay overlay (*rig.processor);
        overlay.setSize (1120, 904);
        for (auto _ : state)
            overlay.timerCallback();
        state.counters["share_of_33ms"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.033,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (boardView)->Unit (benchmark::kMicrosecond);
BENCHMARK (pedalboardOverlay)->Unit (benchmark::kMicrosecond);
BENCHMARK (pedalboardPoll)->Unit (benchmark::kMicrosecond);
