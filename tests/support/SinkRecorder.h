// Collects what a pattern-port sender sends, as a stand-in for its MIDI output.
#pragma once

#include "device/PatternPortSender.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qarn::test
{
    /** Collects what a pattern-port sender sends. The sink shares what it collects, so it may
        outlive the recorder. Any thread: the sink may run on the sender's thread. */
    class SinkRecorder
    {
    public:
        using Bytes = std::vector<std::uint8_t>;

        qarn::device::PatternPortSender::Sink sink()
        {
            return [state = state] (const juce::MidiMessage& m)
            {
                const std::lock_guard<std::mutex> hold (state->lock);
                const auto* raw = m.getRawData();
                state->messages.emplace_back (raw, raw + m.getRawDataSize());
            };
        }

        /** Everything that came so far, oldest first. */
        std::vector<Bytes> messages() const
        {
            const std::lock_guard<std::mutex> hold (state->lock);
            return state->messages;
        }

    private:
        struct State
        {
            std::mutex lock;
            std::vector<Bytes> messages;
        };
        std::shared_ptr<State> state = std::make_shared<State>();
    };
}
