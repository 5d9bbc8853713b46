// Cost of the whole audio callback, as audio seconds per CPU second: while a pattern plays
// (transport, player, voice, effects, kick and MIDI out), and with the transport stopped and the
// voice silent, where only the block's fixed cost remains (parameter snapshot, hand-offs, MIDI,
// the effects kept warm).
#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"
#include "support/TempHome.h"

#include <memory>

namespace
{
    constexpr double benchRate = 48000.0;

    class HostTransport final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    void setPlain (VantorelAudioProcessor& p, const char* id, float value)
    {
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (ranged->getParameterID() == id)
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
    }

    /** A processor that believes it runs as a VST3, its settings folder kept away from the real one. */
    std::unique_ptr<VantorelAudioProcessor> makeProcessor()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto processor = std::make_unique<VantorelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }

    /** Hands the processor a host transport at 128 bpm and prepares it for blocks of block samples. */
    void prepareWithTransport (VantorelAudioProcessor& processor, HostTransport& transport, bool playing, int block)
    {
        transport.info.setIsPlaying (playing);
        transport.info.setBpm (128.0);
        transport.info.setPpqPosition (0.0);
        processor.setPlayHead (&transport);
        processor.prepareToPlay (benchRate, block);
    }

    void reportAudioSeconds (benchmark::State& state, int block)
    {
        state.counters["audio_s_per_cpu_s"] = benchmark::Counter ((double) state.iterations() * block / benchRate,
                                                                  benchmark::Counter::kIsRate);
    }

    /** range(0): block size; range(1): 1 with distortion, delay, EQ, kick and "Omni" MIDI out. */
    void playingPattern (benchmark::State& state)
    {
        const auto block = static_cast<int> (state.range (0));
        const auto everything = state.range (1) != 0;

        // The processor opens its settings folder as it is made: keep it away from the real one.
        qarn::test::TempHome home;
        auto processor = makeProcessor();

        auto pattern = qarn::domain::makeEmptyPattern();
        auto steps = qarn::domain::unpackSteps (pattern);
        for (std::size_t s = 0; s < steps.size(); ++s)
        {
            steps[s].state = s % 4 == 3 ? qarn::domain::StepState::tie : qarn::domain::StepState::note;
            steps[s].note = static_cast<std::uint8_t> (24 + (s * 5) % 13);
            steps[s].accent = s % 3 == 0 ? 1 : 0;
            steps[s].slide = s % 5 == 0 ? 1 : 0;
        }
        processor->setEditedPattern (qarn::domain::packSteps (pattern, steps));
        if (everything)
        {
            for (const auto* id : { "fxDistOn", "fxDelayOn", "eqOn", "kickOn" })
                setPlain (*processor, id, 1.0f);
            setPlain (*processor, "midiOutChannel", 16.0f);
        }

        HostTransport transport;
        prepareWithTransport (*processor, transport, true, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (16384);
        double ppq = 0.0;
        for (auto _ : state)
        {
            transport.info.setPpqPosition (ppq);
            midi.clear();
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            ppq += block * 128.0 / 60.0 / benchRate;
        }
        reportAudioSeconds (state, block);
        processor->setPlayHead (nullptr);
    }

    /** range(0): block size. A new session's settings, the host's transport stopped, no MIDI in:
        the voice, the kick and the delay stay silent. */
    void silentCallback (benchmark::State& state)
    {
        const auto block = static_cast<int> (state.range (0));
        qarn::test::TempHome home;
        auto processor = makeProcessor();

        HostTransport transport;
        prepareWithTransport (*processor, transport, false, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (16384);
        for (int i = 0; i < 200; ++i)   // past the first blocks' fades
            processor->processBlock (buffer, midi);
        for (auto _ : state)
        {
            midi.clear();
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        reportAudioSeconds (state, block);
        processor->setPlayHead (nullptr);
    }
}

BENCHMARK (playingPattern)->ArgNames ({ "block", "everything" })->ArgsProduct ({ { 64, 512 }, { 0, 1 } });
BENCHMARK (silentCallback)->ArgName ("block")->Arg (32)->Arg (64)->Arg (512);
