// Paint cost of the editor's parts one by one in the whole window at 2400 x 1800 with the busy
// pattern, each drawn as its parent draws it (from its kept picture where it keeps one): as the
// window shows it again unchanged, and after a repaint of the whole part (its picture painted
// anew). And one step of the play column during playback at both window sizes: every view moves
// its play column as the pattern editor's tick does, and the window paints exactly the area the
// views asked to repaint; "repainted_px" is that area, "repainted_share" its share of the window.
#include "EditorBench.h"
#include "PaintBench.h"

#include "ui/librarian/UnitStrip.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/sound/MonitorStrip.h"
#include "ui/sound/PresetBar.h"
#include "ui/sound/SynthPanel.h"

#include <functional>

namespace
{
    using qarn::bench::BenchEditor;
    using PartOf = std::function<juce::Component&(VantorelAudioProcessorEditor&)>;

    /** The part drawn into the image as its parent draws it. */
    [[gnu::noinline]] void drawPart (juce::Component& part, juce::Image& image)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        if (auto* kept = part.getCachedComponentImage())
            kept->paint (g);
        else
            part.paintEntireComponent (g, false);
    }

    /** repaintFirst: the whole part asks for a repaint before each paint. */
    void editorPart (benchmark::State& state, PartOf partOf, bool repaintFirst)
    {
        BenchEditor window (2400, 1800, true);
        auto& part = partOf (*window.editor);
        auto image = qarn::bench::softwareImageFor (part);
        qarn::bench::paintFrame (*window.editor, image);   // the window shows once
        image = qarn::bench::softwareImageFor (part);
        for (auto _ : state)
        {
            if (repaintFirst)
                part.repaint();
            drawPart (part, image);
            benchmark::DoNotOptimize (image.getPixelData());
        }
        state.counters["px"] = static_cast<double> (part.getWidth()) * part.getHeight();
    }

    juce::Component& roll (VantorelAudioProcessorEditor& e)
    {
        return e.getPatternEditor().roll;
    }
    juce::Component& octaveGrid (VantorelAudioProcessorEditor& e)
    {
        return e.getPatternEditor().octaveGrid;
    }
    juce::Component& accentLane (VantorelAudioProcessorEditor& e)
    {
        return e.getPatternEditor().accentLane;
    }
    juce::Component& muteLane (VantorelAudioProcessorEditor& e)
    {
        return e.getPatternEditor().muteLane;
    }
    juce::Component& toolsPanel (VantorelAudioProcessorEditor& e)
    {
        return e.getPatternEditor().toolsPanel;
    }
    juce::Component& transportBar (VantorelAudioProcessorEditor& e)
    {
        return e.getPatternEditor().transportBar;
    }
    juce::Component& unitStrip (VantorelAudioProcessorEditor& e)
    {
        return e.getPatternEditor().unitStrip;
    }
    juce::Component& synthPanel (VantorelAudioProcessorEditor& e)
    {
        return e.getSynthPanel();
    }
    juce::Component& monitorStrip (VantorelAudioProcessorEditor& e)
    {
        return e.getMonitorStrip();
    }
    juce::Component& presetBar (VantorelAudioProcessorEditor& e)
    {
        return e.getPresetBar();
    }

    /** Records the areas a window asks to repaint, as the window's peer would receive them. */
    class RepaintRecorder final : public juce::CachedComponentImage
    {
    public:
        explicit RepaintRecorder (juce::Component& c)
            : owner (c) {}
        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
        bool invalidateAll() override
        {
            areas.add (owner.getLocalBounds());
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.add (area.getIntersection (owner.getLocalBounds()));
            return true;
        }
        void releaseResources() override {}

        juce::RectangleList<int> areas;

    private:
        juce::Component& owner;
    };

    /** The window and the play column's step, one step further every iteration. */
    [[gnu::noinline]] void tickAndPaint (VantorelAudioProcessorEditor& editor, RepaintRecorder& recorder, int step, juce::Image& image)
    {
        recorder.areas.clear();
        auto& panel = editor.getPatternEditor();
        panel.roll.setPlayStep (step);
        panel.octaveGrid.setPlayStep (step);
        for (auto* lane : { &panel.accentLane, &panel.slideLane, &panel.tieLane })
            lane->setPlayStep (step);
        panel.muteLane.setPlayStep (step);

        juce::Graphics g (image);
        g.reduceClipRegion (recorder.areas);
        editor.paintEntireComponent (g, true);
    }

    /** range(0) x range(1): the window's size. */
    void playTick (benchmark::State& state)
    {
        BenchEditor window (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)), true);
        auto& editor = *window.editor;
        auto* recorder = new RepaintRecorder (editor);
        editor.setCachedComponentImage (recorder);
        auto image = qarn::bench::softwareImageFor (editor);
        qarn::bench::paintFrame (editor, image);

        // The busy pattern plays 14 steps.
        int step = 0;
        double area = 0.0;
        for (auto _ : state)
        {
            step = (step + 1) % 14;
            tickAndPaint (editor, *recorder, step, image);
            for (const auto& r : recorder->areas)
                area += static_cast<double> (r.getWidth()) * r.getHeight();
            benchmark::DoNotOptimize (image.getPixelData());
        }
        const auto ticks = static_cast<double> (juce::jmax<benchmark::IterationCount> (1, state.iterations()));
        state.counters["repainted_px"] = area / ticks;
        state.counters["repainted_share"] = area / ticks / (static_cast<double> (editor.getWidth()) * editor.getHeight());
        editor.setCachedComponentImage (nullptr);
    }
}

BENCHMARK_CAPTURE (editorPart, roll, roll, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, roll_repainted, roll, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, octaveGrid, octaveGrid, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, octaveGrid_repainted, octaveGrid, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, accentLane, accentLane, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, accentLane_repainted, accentLane, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, muteLane, muteLane, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, muteLane_repainted, muteLane, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, toolsPanel, toolsPanel, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, toolsPanel_repainted, toolsPanel, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, transportBar, transportBar, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, transportBar_repainted, transportBar, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, unitStrip, unitStrip, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, unitStrip_repainted, unitStrip, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, synthPanel, synthPanel, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, synthPanel_repainted, synthPanel, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, monitorStrip, monitorStrip, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, monitorStrip_repainted, monitorStrip, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, presetBar, presetBar, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPart, presetBar_repainted, presetBar, true)->Unit (benchmark::kMillisecond);

BENCHMARK (playTick)->ArgNames ({ "w", "h" })->Args ({ 1120, 904 })->Args ({ 2400, 1800 })->Unit (benchmark::kMillisecond);
