// Cost of one preset bar refresh with 200 user presets of the current kind in the user's folder
// (and, to compare, with none), which the bar's 125 ms poll looks at on every call; reported as
// the share of that period one refresh takes (counter "share_of_125ms").
#include "processor/PluginProcessor.h"
#include "storage/FactoryPresets.h"
#include "storage/PresetFiles.h"
#include "support/TempHome.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/sound/PresetBar.h"
#include "ui/window/PanelHooks.h"

#include <benchmark/benchmark.h>

namespace
{
    /** Arguments: the kind (0 synth, 2 everything) and the number of user presets. The current
        preset is the last of the user's, or the last factory one without user presets. */
    void presetBarRefresh (benchmark::State& state)
    {
        const auto kind = static_cast<qarn::presets::Kind> (state.range (0));
        qarn::test::TempHome home;
        const auto look = qarn::ui::sharedPanelLookAndFeel();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto processor = std::make_unique<VantorelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        for (int i = 0; i < state.range (1); ++i)
        {
            const auto name = "User preset " + juce::String (i + 1);
            juce::String error;
            if (! qarn::presets::savePreset (processor->capturePresetWithModel (kind, name), qarn::presets::presetFileFor (kind, name), error))
            {
                state.SkipWithError (error.toRawUTF8());
                return;
            }
        }
        qarn::presets::Preset current;
        current.name = state.range (1) > 0 ? "User preset " + juce::String (state.range (1)) : qarn::presets::factoryPresets (kind).back().name;
        current.kind = kind;
        processor->setCurrentPreset (current);

        qarn::ui::PatternEditor patternEditor (*processor);
        qarn::ui::PresetBar bar (*processor);
        qarn::ui::connectSlotCommands (bar, patternEditor);
        bar.setSize (700, 28);
        bar.refresh();
        if (! bar.getNameKey().kindText.contains (" / "))
        {
            state.SkipWithError ("the bar did not find the preset");
            return;
        }

        for (auto _ : state)
        {
            bar.refresh();
            benchmark::DoNotOptimize (bar.getNameKey().kindText);
        }
        state.counters["share_of_125ms"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.125,
                                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (presetBarRefresh)->Args ({ 0, 200 })->Args ({ 2, 200 })->Args ({ 0, 0 })->Args ({ 2, 0 })->Unit (benchmark::kMillisecond);
