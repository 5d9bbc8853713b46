// The fixed cost of a block as a host pays it: the built Vantorel.vst3 loaded through JUCE's VST3
// hosting, beside the floor plug-in (an instrument of the same shape with as many parameters that
// only clears its buffer), both with the host's transport stopped and no MIDI in, so the voice,
// the kick and the delay stay silent. The two render batches of blocks in turn, in one run, so a
// busy machine slows both alike. Counters: each one's microseconds a block, and "ratio", the
// floor's time over Vantorel's (1 would be as fast as a plug-in that does nothing).
#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "support/TempHome.h"
#include "support/XErrors.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int blocksPerBatch = 32;

    class StoppedTransport final : public juce::AudioPlayHead
    {
    public:
        StoppedTransport()
        {
            info.setIsPlaying (false);
            info.setBpm (128.0);
            info.setPpqPosition (0.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
        }
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    /** One loaded bundle, its buffers and the time its blocks took. */
    struct Side
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        double seconds = 0.0;

        void prepare (int block, juce::AudioPlayHead& transport)
        {
            plugin->setPlayHead (&transport);
            plugin->prepareToPlay (benchRate, block);
            buffer.setSize (plugin->getTotalNumOutputChannels(), block);
            midi.ensureSize (4096);
            for (int i = 0; i < 200; ++i)   // past the first blocks' fades
                render();
            seconds = 0.0;
        }

        void render()
        {
            midi.clear();
            plugin->processBlock (buffer, midi);
        }

        void renderBatch()
        {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < blocksPerBatch; ++i)
                render();
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    };

    struct Bundles
    {
        juce::String vantorelPath { QARN_VANTOREL_BUNDLE }, floorPath { QARN_FLOOR_BUNDLE };
        Side vantorel, floor;
        int vantorelParameters = 0, floorParameters = 0;
        juce::String problem;
    };

    Bundles& bundles()
    {
        static Bundles b;
        return b;
    }

    /** The plug-in's own parameters, counted by id: JUCE's wrapper adds a bypass where the plug-in
        has none ('byps') and, for a plug-in with MIDI input, 16 x 130 hidden MIDI CC parameters
        from 'mdm\0' on; a host lists them all. */
    int ownParameterCount (juce::AudioPluginInstance& plugin)
    {
        constexpr juce::uint32 midiCcFirst = 0x6d636d00, midiCcCount = 16 * 130, bypass = 0x62797073, program = 0x70727374;
        auto count = 0;
        for (auto* parameter : plugin.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            {
                const auto id = static_cast<juce::uint32> (withId->getParameterID().getLargeIntValue());
                if ((id < midiCcFirst || id >= midiCcFirst + midiCcCount) && id != bypass && id != program)
                    ++count;
            }
        return count;
    }

    std::unique_ptr<juce::AudioPluginInstance> load (juce::VST3PluginFormat& format, const juce::String& path, juce::String& problem)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, path);
        if (found.size() != 1)
        {
            problem << "no single plug-in in " << path << "\n";
            return nullptr;
        }
        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], benchRate, 512, error);
        if (instance == nullptr)
            problem << path << ": " << error << "\n";
        return instance;
    }

    /** range(0): block size. */
    void silentBlockThroughTheBundle (benchmark::State& state)
    {
        auto& b = bundles();
        if (b.problem.isNotEmpty())
        {
            state.SkipWithError (b.problem.toRawUTF8());
            return;
        }
        const auto block = static_cast<int> (state.range (0));
        StoppedTransport transport;
        b.vantorel.prepare (block, transport);
        b.floor.prepare (block, transport);

        auto vantorelFirst = true;
        for (auto _ : state)
        {
            // Each goes first every other time, so neither always finds the caches the other left.
            auto& first = vantorelFirst ? b.vantorel : b.floor;
            auto& second = vantorelFirst ? b.floor : b.vantorel;
            first.renderBatch();
            second.renderBatch();
            vantorelFirst = ! vantorelFirst;
        }

        const auto blocks = static_cast<double> (state.iterations()) * blocksPerBatch;
        const auto vantorelUs = b.vantorel.seconds * 1.0e6 / blocks;
        const auto floorUs = b.floor.seconds * 1.0e6 / blocks;
        state.counters["vantorel_us"] = vantorelUs;
        state.counters["floor_us"] = floorUs;
        state.counters["ratio"] = vantorelUs > 0.0 ? floorUs / vantorelUs : 0.0;
        state.counters["parameters"] = b.vantorelParameters;

        b.vantorel.plugin->releaseResources();
        b.floor.plugin->releaseResources();
        b.vantorel.plugin->setPlayHead (nullptr);
        b.floor.plugin->setPlayHead (nullptr);
    }
}

BENCHMARK (silentBlockThroughTheBundle)->ArgName ("block")->Arg (32)->Arg (64)->Arg (512);

int main (int argc, char** argv)
{
    ignoreXErrors();
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg.startsWith ("--bundle="))
            bundles().vantorelPath = arg.fromFirstOccurrenceOf ("=", false, false);
        else if (arg.startsWith ("--floor="))
            bundles().floorPath = arg.fromFirstOccurrenceOf ("=", false, false);
        else
            rest.push_back (argv[i]);
    }
    auto restCount = static_cast<int> (rest.size());

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments (restCount, rest.data()))
        return 1;

    {
        // The plug-in opens its settings folder as it is made: keep it away from the real one.
        qarn::test::TempHome home;
        juce::VST3PluginFormat format;
        auto& b = bundles();
        b.vantorel.plugin = load (format, b.vantorelPath, b.problem);
        b.floor.plugin = load (format, b.floorPath, b.problem);
        if (b.vantorel.plugin != nullptr && b.floor.plugin != nullptr)
        {
            b.vantorelParameters = ownParameterCount (*b.vantorel.plugin);
            b.floorParameters = ownParameterCount (*b.floor.plugin);
            if (b.vantorelParameters != b.floorParameters)
                b.problem << "the floor has " << b.floorParameters << " parameters of its own, Vantorel "
                          << b.vantorelParameters << ": build with QARN_FLOOR_PARAMETERS=" << b.vantorelParameters << "\n";
        }
        if (b.problem.isNotEmpty())
            std::fputs (b.problem.toRawUTF8(), stderr);

        benchmark::RunSpecifiedBenchmarks();
        b.vantorel.plugin.reset();
        b.floor.plugin.reset();
    }
    benchmark::Shutdown();
    return bundles().problem.isEmpty() ? 0 : 1;
}
