// Paint cost of views: a component painted whole into a software image of its size, as one frame
// of the window is, after a first paint that shows it (what the views keep between paints is
// kept), reported as its share of a quarter frame (counter "share_of_4ms"; below 1
// meets the goal of 4 ms of a 16 ms frame).
#pragma once

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::bench
{
    /** A cleared software image of the component's size (at least 1 x 1). */
    inline juce::Image softwareImageFor (const juce::Component& component)
    {
        return juce::Image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true,
                            juce::SoftwareImageType());
    }

    /** Paints the component and its children into the image, clearing it first. */
    inline void paintFrame (juce::Component& component, juce::Image& image)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
    }

    /** paintFrame as the timed loop calls it; never inlined, so that a profiler can take the
        frames alone (valgrind --tool=callgrind --toggle-collect='qarn::bench::paintTimedFrame*'). */
    [[gnu::noinline]] inline void paintTimedFrame (juce::Component& component, juce::Image& image)
    {
        paintFrame (component, image);
    }

    /** Paints the component once untimed, as the window shows it first (the views' picture
        caches fill then), then once per iteration, and reports the share of 4 ms each paint took. */
    inline void runPaintBenchmark (benchmark::State& state, juce::Component& component)
    {
        auto image = softwareImageFor (component);
        paintFrame (component, image);
        for (auto _ : state)
        {
            paintTimedFrame (component, image);
            benchmark::DoNotOptimize (image.getPixelData());
        }
        state.counters["share_of_4ms"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.004,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}
