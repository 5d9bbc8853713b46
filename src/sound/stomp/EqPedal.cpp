// The EQ pedal's three bands.
#include "sound/stomp/EqPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace stomp::dsp
{

    // Runs each channel through a low, a mid and a high section in series and hands the result to
    // the slot's output stage. The two knobs and the stored level become three target gains per
    // block, which are smoothed and then compared with the gains the sections were last designed
    // for. prepare() and reset() set those to 100 dB, beyond any target, so the next block designs
    // all three bands.
    void EqPedal::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        std::fill (std::begin (designedDb), std::end (designedDb), 100.0f);
    }

    void EqPedal::reset()
    {
        for (auto& s : sections)
            s.resetState();

        firstBlock = true;
        std::fill (std::begin (designedDb), std::end (designedDb), 100.0f);
    }

    void EqPedal::setLevel (float levelDb)
    {
        highGainDb = std::clamp (levelDb, -24.0f, 12.0f);
    }

    template <typename Output>
    void EqPedal::run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept
    {
        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        // A knob at 0.75 gives (1.5 - 1) x 12 = 6 dB.
        const float targets[numBands] { (2.0f * drive - 1.0f) * 12.0f, (2.0f * character - 1.0f) * 12.0f, highGainDb };

        for (int b = 0; b < numBands; ++b)
            smoothedDb[b] = firstBlock ? targets[b] : blockSmooth (smoothedDb[b], targets[b], numSamples, sampleRate);
        // Cleared only after the loop, so that all three bands start at their targets.
        firstBlock = false;

        for (int b = 0; b < numBands; ++b)
        {
            // Measured from the last design, not the last block: steps of 0.0004 dB add up and
            // trigger a redesign on the third.
            if (std::abs (smoothedDb[b] - designedDb[b]) > 0.001f)
            {
                designBiquad (sections[b], bandDesigns[b].type, bandDesigns[b].frequency, bandDesigns[b].q, smoothedDb[b], sampleRate);
                designedDb[b] = smoothedDb[b];
            }
        }

        // On local copies: the compiler cannot tell that the stores to the samples leave the members alone.
        Biquad bands[] = { sections[low], sections[mid], sections[high] };
        float* const channels[] = { left, right };
        const auto numChannels = right != nullptr ? 2 : 1;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* y = channels[c];
            auto output = outputs[c];
            for (int i = 0; i < numSamples; ++i)
                y[i] = output.next (bands[high].process (c, bands[mid].process (c, bands[low].process (c, y[i]))));
            outputs[c] = output;
        }

        // The copies hold the filters' running state; without this the next block would start from
        // old memories.
        std::copy (std::begin (bands), std::end (bands), std::begin (sections));
    }

    template class PedalRunningSlotOutput<EqPedal>;
}   // namespace stomp::dsp
