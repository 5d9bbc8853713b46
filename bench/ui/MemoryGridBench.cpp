// Paint cost of the memory grid at the unit strip's size and at a large size, with every kind of
// slot shown (share of a quarter frame, "share_of_4ms"), and the cost of one refresh of its 64
// views, which runs on every change broadcast of the processor ("share_of_4ms" too).
#include "PaintBench.h"

#include "domain/PatternDump.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/librarian/MemoryGrid.h"

namespace
{
    /** Half the slots used with notes, a quarter of them from the unit (some edited), others from
        a file, one current. */
    std::unique_ptr<VantorelAudioProcessor> filledProcessor()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto processor = std::make_unique<VantorelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        for (int slot = 0; slot < 64; slot += 2)
        {
            auto pattern = qarn::domain::makeEmptyPattern();
            auto steps = qarn::domain::unpackSteps (pattern);
            for (int s = 0; s < 16; s += 3)
            {
                steps[static_cast<std::size_t> (s)].state = qarn::domain::StepState::note;
                steps[static_cast<std::size_t> (s)].note = static_cast<std::uint8_t> (12 + (slot + s) % 24);
            }
            processor->setSlotPattern (slot, qarn::domain::packSteps (pattern, steps), "Fill");
            processor->markSlotSource (slot, slot % 4 == 0 ? qarn::SlotOrigin::unit : qarn::SlotOrigin::file);
            if (slot % 8 == 0)
                processor->setSlotPattern (slot, qarn::domain::makeEmptyPattern(), "Clear");
        }
        processor->selectSlot (10);
        return processor;
    }

    void memoryGridPaint (benchmark::State& state)
    {
        qarn::test::TempHome home;
        const auto look = qarn::ui::sharedPanelLookAndFeel();
        auto processor = filledProcessor();
        qarn::ui::MemoryGrid grid (*processor);
        grid.setSize (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
        grid.refreshSlotViews();
        qarn::bench::runPaintBenchmark (state, grid);
    }

    void memoryGridRefresh (benchmark::State& state)
    {
        qarn::test::TempHome home;
        auto processor = filledProcessor();
        qarn::ui::MemoryGrid grid (*processor);
        grid.setSize (340, 80);
        for (auto _ : state)
            grid.refreshSlotViews();
        state.counters["share_of_4ms"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.004,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (memoryGridPaint)->Args ({ 340, 80 })->Args ({ 1600, 200 })->Unit (benchmark::kMicrosecond);
BENCHMARK (memoryGridRefresh)->Unit (benchmark::kMicrosecond);
