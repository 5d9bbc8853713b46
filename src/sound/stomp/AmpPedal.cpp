// The amp model's signal path.
#include "sound/stomp/AmpPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp {

AmpPedal::AmpPedal (const AmpModel& ampModel) : model (ampModel) {}

void AmpPedal::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    stageGain.prepare (sampleRate);

    for (int c = 0; c < 2; ++c)
    {
        inputHighPass[c].setCutoff (model.inputHighPassHz, sampleRate);
        for (int s = 0; s < 4; ++s)
        {
            stageHighPass[s][c].setCutoff (model.stageHighPassHz, sampleRate);
            stageLowPass[s][c].setCutoff (model.stageLowPassHz, sampleRate);
        }
    }

    designBiquad (sections[preEq], BiquadType::peak, model.preEqHz, model.preEqQ, model.preEqDb, sampleRate);
    designBiquad (sections[mid1], BiquadType::peak, model.mid1Hz, 0.8, model.mid1Db, sampleRate);
    designBiquad (sections[mid2], BiquadType::peak, model.mid2Hz, 1.0, model.mid2Db, sampleRate);
    designBiquad (sections[postHighPass], BiquadType::highPass, model.postHighPassHz, 0.9, 0.0, sampleRate);
    designBiquad (sections[presence], BiquadType::peak, model.presenceHz, 1.2, model.presenceDb, sampleRate);
    designBiquad (sections[cabinet1], BiquadType::lowPass, model.cabinetHz, 0.9, 0.0, sampleRate);
    designBiquad (sections[cabinet2], BiquadType::lowPass, 1.15 * model.cabinetHz, 0.6, 0.0, sampleRate);

    sagAttack = static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * 0.01)));
    sagRelease = static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * 0.12)));
    designedToneDb = 100.0f;
}

void AmpPedal::reset()
{
    stageGain.reset();

    for (int c = 0; c < 2; ++c)
    {
        inputHighPass[c].reset();
        for (int s = 0; s < 4; ++s)
        {
            stageHighPass[s][c].reset();
            stageLowPass[s][c].reset();
        }
        sagEnvelope[c] = 0.0f;
    }

    for (auto& s : sections)
        s.resetState();

    toneFirstBlock = true;
    designedToneDb = 100.0f;
}

void AmpPedal::process (float* left, float* right, int numSamples, float drive, float character)
{
    drive = std::clamp (drive, 0.0f, 1.0f);
    character = std::clamp (character, 0.0f, 1.0f);

    const auto stages = std::clamp (model.stages, 1, 4);
    const auto totalDb = model.gainMinDb + (model.gainMaxDb - model.gainMinDb) * drive;
    stageGain.setTarget (dbToGain (totalDb / static_cast<float> (stages)));

    const auto toneDb = (2.0f * character - 1.0f) * 9.0f;
    if (toneFirstBlock)
    {
        smoothedToneDb = toneDb;
        toneFirstBlock = false;
    }
    else
    {
        smoothedToneDb = blockSmooth (smoothedToneDb, toneDb, numSamples, sampleRate);
    }

    if (std::abs (smoothedToneDb - designedToneDb) > 0.001f)
    {
        designBiquad (sections[tone], BiquadType::highShelf, 1800.0, 0.7071, smoothedToneDb, sampleRate);
        designedToneDb = smoothedToneDb;
    }

    const auto biasOffset = hyperbolicTangent (model.bias);

    for (int i = 0; i < numSamples; ++i)
        processSample (left[i], right[i], stageGain.next(), biasOffset, stages);
}

// Both channels go through each stage side by side: the two chains are independent, so the
// processor overlaps them instead of waiting on one long chain of tanh and filters.
void AmpPedal::processSample (float& left, float& right, float g, float biasOffset, int stages) noexcept
{
    float y[2] = { inputHighPass[0].processHighPass (left), inputHighPass[1].processHighPass (right) };

    const auto both = [&y] (Biquad& s) {
        y[0] = s.processLeft (y[0]);
        y[1] = s.processRight (y[1]);
    };

    both (sections[preEq]);

    for (int s = 0; s < stages; ++s)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto h = stageHighPass[s][c].processHighPass (y[c]);
            y[c] = stageLowPass[s][c].process (hyperbolicTangent (h * g + model.bias) - biasOffset);
        }
    }

    both (sections[mid1]);
    both (sections[mid2]);
    both (sections[tone]);

    for (int c = 0; c < 2; ++c)
    {
        auto& e = sagEnvelope[c];
        const auto level = std::abs (y[c]);
        e += (level - e) * (level > e ? sagAttack : sagRelease);
        y[c] = hyperbolicTangent (y[c] * model.powerDrive / (e * model.sag + 1.0f));
    }

    both (sections[postHighPass]);
    both (sections[presence]);
    both (sections[cabinet1]);
    both (sections[cabinet2]);

    left = y[0] * model.outputGain;
    right = y[1] * model.outputGain;
}

} // namespace stomp::dsp
