// A steady, playing block transport without a loop, as the player and the kick tracker take it.
#pragma once

#include "processor/BlockTransport.h"

#include <cstdint>

/** numSamples from ppq on, at the tempo and sample rate. */
inline qarn::BlockTransport blockAt (double ppq, std::int32_t numSamples, double bpm = 120.0, double sampleRate = 48000.0)
{
    qarn::BlockTransport t;
    t.playing = true;
    t.ppqPosition = ppq;
    t.bpm = bpm;
    t.sampleRate = sampleRate;
    t.numSamples = numSamples;
    return t;
}
