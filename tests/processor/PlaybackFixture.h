// A processor driven block by block as a host drives it: a play head the test moves, host MIDI
// fed per block, a manual clock that moves with the audio, and the MIDI that comes out collected
// with its sample from the first block.
#pragma once

#include "ProcessorFixture.h"
#include "domain/PatternSketch.h"
#include "support/FakePlayHead.h"
#include "support/SinkRecorder.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

/** One MIDI message the processor put out, at its sample counted from the first block. */
struct HeardMidi
{
    std::int64_t sample = 0;
    std::vector<std::uint8_t> bytes;

    int status() const { return bytes.empty() ? 0 : bytes[0] & 0xf0; }
    int channel() const { return bytes.empty() ? 0 : (bytes[0] & 0x0f) + 1; }
    int data1() const { return bytes.size() > 1 ? bytes[1] : -1; }
    int data2() const { return bytes.size() > 2 ? bytes[2] : -1; }
    bool isNoteOn() const { return status() == 0x90 && data2() > 0; }
    bool isNoteOff() const { return status() == 0x80 || (status() == 0x90 && data2() == 0); }

    bool operator== (const HeardMidi&) const = default;
};

inline void PrintTo (const HeardMidi& m, std::ostream* os)
{
    *os << "@" << m.sample << " [";
    for (std::size_t i = 0; i < m.bytes.size(); ++i)
        *os << (i > 0 ? " " : "") << std::hex << int (m.bytes[i]) << std::dec;
    *os << "]";
}

inline HeardMidi heard (std::int64_t sample, std::vector<std::uint8_t> bytes)
{
    return { sample, std::move (bytes) };
}

inline std::vector<HeardMidi> notesOnly (const std::vector<HeardMidi>& all)
{
    std::vector<HeardMidi> notes;
    for (const auto& m : all)
        if (m.isNoteOn() || m.isNoteOff())
            notes.push_back (m);
    return notes;
}

/** Hears what the processor tells the host about its parameters: value changes and gestures. */
struct HostEar : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    int changes = 0, begun = 0, ended = 0;
};

/** One processor as a wrapper makes it, prepared, with a play head, in a private home. Its clock
    is a manual one that each block moves on by the block's length, as a real-time host does;
    with clockFollowsAudio off it stands still unless the test moves it. After every block the
    pattern-port senders' passes run at the clock's time, in place of their threads. */
using qarn::test::SinkRecorder;

class Playback
{
public:
    using Wrapper = juce::AudioProcessor::WrapperType;
    using Feed = std::function<void (std::int64_t blockStart, int numSamples, juce::MidiBuffer& midi)>;

    explicit Playback (Wrapper wrapper, double rate = 48000.0, int preparedBlock = 512, int channels = 2)
        : processor (makeProcessor (wrapper, clock, ports)),
          sampleRate (rate),
          buffer (channels, preparedBlock)
    {
        ProcessorTestAccess::stepPatternSenders (*processor);
        processor->setPlayHead (&head);
        processor->prepareToPlay (rate, preparedBlock);
        midi.ensureSize (8192);
    }

    ~Playback() { processor->setPlayHead (nullptr); }

    VantorelAudioProcessor& p() { return *processor; }

    /** Sets a parameter to a plain value (a choice to its index, a switch to 0 or 1). */
    void set (const char* id, float plainValue)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[index (id)]);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float normalised (const char* id)
    {
        return processor->getParameters()[index (id)]->getValue();
    }

    /** The edited pattern, given in the notation of qarn::test::sketch. */
    void pattern (const std::string& text, std::int32_t stepCount = 16, bool triplet = false)
    {
        auto value = qarn::test::sketch (text, stepCount);
        value.triplet = triplet;
        processor->setEditedPattern (value);
    }

    /** Runs samples in blocks of blockSize (the last one shorter) and returns the MIDI that came
        out, with its sample from the first block ever run. */
    std::vector<HeardMidi> run (std::int64_t samples, int blockSize, const Feed& feed = {})
    {
        std::vector<HeardMidi> out;
        for (std::int64_t done = 0; done < samples;)
        {
            const auto n = static_cast<int> (std::min<std::int64_t> (blockSize, samples - done));
            if (buffer.getNumSamples() != n)
                buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            buffer.clear();
            midi.clear();
            if (feed)
                feed (elapsed, n, midi);

            processor->processBlock (buffer, midi);
            for (const auto m : midi)
                out.push_back ({ elapsed + m.samplePosition, std::vector<std::uint8_t> (m.data, m.data + m.numBytes) });
            checkFinite();

            head.advance (n, sampleRate);
            if (clockFollowsAudio)
                clock.advance (static_cast<double> (n) * 1000.0 / sampleRate);
            ProcessorTestAccess::runSenderPasses (*processor);
            elapsed += n;
            done += n;
        }
        return out;
    }

    /** One block of n samples with the given host MIDI. */
    std::vector<HeardMidi> block (int n, const std::vector<std::pair<int, juce::MidiMessage>>& hostMidi = {})
    {
        return run (n, n, [&] (std::int64_t, int, juce::MidiBuffer& m)
                    {
            for (const auto& [offset, message] : hostMidi)
                m.addEvent (message, offset); });
    }

    void checkFinite()
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                {
                    ADD_FAILURE() << "sample " << i << " of channel " << c << " is not finite";
                    return;
                }
    }

    int index (const char* id)
    {
        const auto& all = processor->getParameters();
        for (int i = 0; i < all.size(); ++i)
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i]))
                if (withId->getParameterID() == id)
                    return i;
        ADD_FAILURE() << "no parameter " << id;
        return 0;
    }

    qarn::test::TempHome home;
    qarn::platform::ManualClock clock;
    qarn::platform::VirtualMidiPorts ports { clock };
    std::unique_ptr<VantorelAudioProcessor> processor;
    qarn::test::FakePlayHead head;
    double sampleRate;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::int64_t elapsed = 0;
    bool clockFollowsAudio = true;
};

/** The standalone program with its ports opened from the session, as once construction is over. */
inline std::unique_ptr<Playback> standalone()
{
    auto rig = std::make_unique<Playback> (juce::AudioProcessor::wrapperType_Standalone);
    ProcessorTestAccess::reopenPorts (rig->p());
    return rig;
}

/** The TD-3-MO's output ("unit-out") and the TB-03's input and output ("tb03-in", "tb03-out")
    plugged in and chosen, as the user does in the MIDI ports panel. */
inline void plugInTheUnits (Playback& rig)
{
    rig.ports.plugOutput ("TD-3-MO", "unit-out");
    rig.ports.plugInput ("TB-03", "tb03-in");
    rig.ports.plugOutput ("TB-03", "tb03-out");
    ASSERT_TRUE (rig.p().chooseUnitOutput ({ "TD-3-MO", "unit-out" }));
    rig.p().setTb03Input ({ "TB-03", "tb03-in" });
    rig.p().setTb03Output ({ "TB-03", "tb03-out" });
}
