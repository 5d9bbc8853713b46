// Paint cost of the whole piano roll with a busy pattern: sixteen notes with accents, slides,
// locks and mutes, the fold banner, a selection and the play column, at its size in a
// 1120 x 904 editor (1086 x 301) and in a 2400 x 1800 one (2366 x 985), with all sixteen steps
// playing and with twelve (the last four veiled and hatched).
#include "PaintBench.h"

#include "domain/PatternSketch.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/pattern/PianoRoll.h"

#include <memory>

namespace
{
    /** range(0) x range(1): the roll's size; range(2): the step count. */
    void busyRoll (benchmark::State& state)
    {
        const auto look = qarn::ui::sharedPanelLookAndFeel();
        qarn::test::TempHome home;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto processor = std::make_unique<VantorelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        // C major folded: F#2 at step 6 has no row and shows in the banner.
        const auto pattern = qarn::test::sketch ("24a 26s 28 29a 31s 30 33 35a 36s 38 40a 41 43s 45 47a 48", static_cast<int> (state.range (2)));
        qarn::domain::StepLocks locks;
        locks.note = 0b0000100100100001;
        locks.accent = 0b0000000000000110;
        qarn::ui::PianoRoll roll (*processor);
        roll.setSize (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
        roll.setScale ({ 0, 0xab5 }, true);
        roll.setPattern (pattern);
        roll.showLocks (locks);
        roll.setMuteMask (0b0010000011000100);
        roll.setPlayStep (4);
        roll.selectAll();

        qarn::bench::runPaintBenchmark (state, roll);
    }
}

BENCHMARK (busyRoll)
    ->Args ({ 1086, 301, 16 })
    ->Args ({ 2366, 985, 16 })
    ->Args ({ 1086, 301, 12 })
    ->Args ({ 2366, 985, 12 })
    ->Unit (benchmark::kMicrosecond);
