// Paint cost of the whole editor window, every panel in it, at its initial and its largest size,
// on the real processor, in the panel look: with the empty initial pattern and with a busy one.
#include "EditorBench.h"
#include "PaintBench.h"

namespace
{
    /** range(0) x range(1): the editor's size; range(2): 1 paints the busy pattern. */
    void wholeEditor (benchmark::State& state)
    {
        qarn::bench::BenchEditor window (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)), state.range (2) != 0);
        qarn::bench::runPaintBenchmark (state, *window.editor);
        state.counters["share_of_16ms"] = benchmark::Counter (static_cast<double> (state.iterations()) * 0.016,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (wholeEditor)
    ->ArgNames ({ "w", "h", "busy" })
    ->Args ({ 1120, 904, 0 })
    ->Args ({ 2400, 1800, 0 })
    ->Args ({ 1120, 904, 1 })
    ->Args ({ 2400, 1800, 1 })
    ->Unit (benchmark::kMillisecond);
