// Entry of the benchmarks. Render benchmarks are read as audio seconds per CPU second: each
// sets the counter "realtime" to the seconds of audio it rendered, as a rate; paint benchmarks
// report their share of a 4 ms paint (bench/ui/PaintBench.h).
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
