// A pre-filter insert for the voice's tests: it delays its signal by a fixed number of samples,
// as a pedal board with latency does.
#pragma once

#include <array>
#include <utility>

#include "sound/PreFilterInsert.h"

class DelayInsert : public qarn::audio::PreFilterInsert
{
public:
    explicit DelayInsert (int samples)
        : latency (samples) {}
    int latencySamples() const noexcept override { return latency; }
    void process (float* buffer, int n) noexcept override
    {
        for (int i = 0; i < n; ++i)
        {
            std::swap (line[(size_t) index], buffer[i]);
            index = (index + 1) % latency;
        }
    }

private:
    int latency;
    int index = 0;
    std::array<float, 4096> line {};
};
