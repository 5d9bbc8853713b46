// Paint cost of the MIDI map over the editor at 2400 x 1800 with every learnable control mapped
// and labelled and one being learned: the map alone, and the whole window under it. The map marks
// only showing controls, so the window goes on the desktop; without a display the benchmarks are
// skipped (run them under xvfb-run).
#include "PaintBench.h"

#include "midimap/LearnTargets.h"
#include "processor/PluginProcessor.h"
#include "support/TempHome.h"
#include "support/XErrors.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/midimap/MidiMapOverlay.h"
#include "ui/window/PluginEditor.h"

#include <memory>

namespace
{
    void paintMap (benchmark::State& state, bool wholeWindow)
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            state.SkipWithError ("no display: run under xvfb-run");
            return;
        }

        ignoreXErrors();             // the window code can draw a harmless BadAtom, which Xlib would exit on
        qarn::test::TempHome home;   // the processor opens its settings folder as it is made
        const auto look = qarn::ui::sharedPanelLookAndFeel();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto processor = std::make_unique<VantorelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        std::unique_ptr<VantorelAudioProcessorEditor> editor (static_cast<VantorelAudioProcessorEditor*> (processor->createEditor()));
        editor->setSize (2400, 1800);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->openMidiMapOverlay();
        auto& map = *editor->getMidiMapOverlay();

        // Every control the map shows gets a mapping of its own (no two on one controller).
        std::vector<qarn::MidiMapping> mappings;
        for (const auto& target : map.collectTargets())
        {
            qarn::MidiMapping m;
            m.channel = 1 + static_cast<int> (mappings.size() / 128) % 16;
            m.cc = static_cast<int> (mappings.size() % 128);
            m.target = target.target;
            m.name = target.name;
            mappings.push_back (m);
        }
        processor->setMappings (mappings, false);
        if (! mappings.empty())
            processor->startLearning (mappings.front().target, mappings.front().name);

        qarn::bench::runPaintBenchmark (state, wholeWindow ? static_cast<juce::Component&> (*editor) : map);
        state.counters["controls"] = static_cast<double> (mappings.size());
        state.counters["share_of_16ms"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.016,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        editor->closeMidiMapOverlay();
        editor->removeFromDesktop();
        editor.reset();
    }

    void midiMapAlone (benchmark::State& state)
    {
        paintMap (state, false);
    }
    void midiMapOverWindow (benchmark::State& state)
    {
        paintMap (state, true);
    }
}

BENCHMARK (midiMapAlone)->Unit (benchmark::kMillisecond);
BENCHMARK (midiMapOverWindow)->Unit (benchmark::kMillisecond);
