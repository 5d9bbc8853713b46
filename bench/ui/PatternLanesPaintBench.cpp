// Paint cost of the octave grid and a step lane with every step locked (each cell hatched and
// badged; the grid also without locks), a play column and the last four steps past the end, at
// their sizes in a 1120 x 904 editor (1086 wide; grid 65, lane 21 high) and in a 2400 x 1800 one
// (2366 wide; grid 65, lane 74).
#include "PaintBench.h"

#include "domain/PatternSketch.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/pattern/OctaveGrid.h"
#include "ui/pattern/PianoRoll.h"
#include "ui/pattern/StepLane.h"

#include <memory>

namespace
{
    struct Views
    {
        std::shared_ptr<qarn::ui::PanelLookAndFeelInstall> look = qarn::ui::sharedPanelLookAndFeel();
        qarn::test::TempHome home;
        std::unique_ptr<VantorelAudioProcessor> processor;
        std::unique_ptr<qarn::ui::PianoRoll> roll;

        explicit Views (int width)
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
            processor = std::make_unique<VantorelAudioProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            roll = std::make_unique<qarn::ui::PianoRoll> (*processor);
            roll->setSize (width, 301);
        }

        static qarn::domain::Pattern pattern() { return qarn::test::sketch ("24a 26s - 28a . 36as 12 - 19 . 40 24a 24 31s 33 35", 12); }

        static qarn::domain::StepLocks everyStepLocked()
        {
            qarn::domain::StepLocks locks;
            for (int s = 0; s < 16; ++s)
                locks.setStep (s, true);
            return locks;
        }
    };

    /** range(0): the width; range(1): 1 with every step locked, 0 with none. */
    void lockedOctaveGrid (benchmark::State& state)
    {
        Views views (static_cast<int> (state.range (0)));
        qarn::ui::OctaveGrid grid (*views.processor, *views.roll);
        grid.setSize (views.roll->getWidth(), 65);
        grid.setPattern (Views::pattern());
        if (state.range (1) != 0)
            grid.setLocks (Views::everyStepLocked());
        grid.setPlayStep (4);
        qarn::bench::runPaintBenchmark (state, grid);
    }

    /** range(0) x range(1): the lane's size. */
    void lockedAccentLane (benchmark::State& state)
    {
        Views views (static_cast<int> (state.range (0)));
        qarn::ui::StepLane lane (*views.processor, *views.roll, qarn::ui::StepLane::accents);
        lane.setSize (views.roll->getWidth(), static_cast<int> (state.range (1)));
        lane.setPattern (Views::pattern());
        lane.setLocks (Views::everyStepLocked());
        lane.setPlayStep (4);
        qarn::bench::runPaintBenchmark (state, lane);
    }
}

BENCHMARK (lockedOctaveGrid)->Args ({ 1086, 1 })->Args ({ 2366, 1 })->Args ({ 1086, 0 })->Args ({ 2366, 0 })->Unit (benchmark::kMicrosecond);
BENCHMARK (lockedAccentLane)->Args ({ 1086, 21 })->Args ({ 2366, 74 })->Unit (benchmark::kMicrosecond);
