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

    for (int start = 0; start < numSamples; start += chunkSize)
        processChunk (left + start, right != nullptr ? right + start : nullptr, std::min (chunkSize, numSamples - start), biasOffset, stages);
}

// Each part of the amp runs over the whole chunk before the next: every filter still sees its
// samples in order, so the result is the same as running the amp sample by sample, but the
// tanh of neighbouring samples no longer wait for each other. Sample by sample, one sample's
// chain of five tanh and sixteen filters per channel is too long for the processor to overlap
// with the next. Each pass works on local copies of its filters: the compiler cannot tell that
// the stores to the samples leave the members alone, and would reload every state per sample.
void AmpPedal::processChunk (float* left, float* right, int n, float biasOffset, int stages) noexcept
{
    for (int i = 0; i < n; ++i)
        chunkGains[i] = stageGain.next();

    float* const channels[] = { left, right };
    const auto numChannels = right != nullptr ? 2 : 1;
    const auto bias = model.bias;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* y = channels[c];

        {
            auto highPass = inputHighPass[c];
            auto section = sections[preEq];
            for (int i = 0; i < n; ++i)
                y[i] = section.process (c, highPass.processHighPass (y[i]));
            inputHighPass[c] = highPass;
            sections[preEq] = section;
        }

        for (int s = 0; s < stages; ++s)
        {
            auto highPass = stageHighPass[s][c];
            auto lowPass = stageLowPass[s][c];
            for (int i = 0; i < n; ++i)
            {
                const auto h = highPass.processHighPass (y[i]);
                y[i] = lowPass.process (hyperbolicTangent (h * chunkGains[i] + bias) - biasOffset);
            }
            stageHighPass[s][c] = highPass;
            stageLowPass[s][c] = lowPass;
        }

        runSections<3> (y, c, n, { mid1, mid2, tone });

        {
            auto e = sagEnvelope[c];
            const auto attack = sagAttack, release = sagRelease;
            const auto drive = model.powerDrive, sag = model.sag;
            for (int i = 0; i < n; ++i)
            {
                const auto level = std::abs (y[i]);
                e += (level - e) * (level > e ? attack : release);
                y[i] = hyperbolicTangent (y[i] * drive / (e * sag + 1.0f));
            }
            sagEnvelope[c] = e;
        }

        runSections<4> (y, c, n, { postHighPass, presence, cabinet1, cabinet2 });

        const auto gain = model.outputGain;
        for (int i = 0; i < n; ++i)
            y[i] *= gain;
    }
}

template <size_t count>
void AmpPedal::runSections (float* y, int channel, int n, const std::array<Section, count>& chain) noexcept
{
    std::array<Biquad, count> local;
    for (size_t k = 0; k < count; ++k)
        local[k] = sections[chain[k]];

    for (int i = 0; i < n; ++i)
    {
        auto v = y[i];
        for (auto& section : local)
            v = section.process (channel, v);
        y[i] = v;
    }

    for (size_t k = 0; k < count; ++k)
        sections[chain[k]] = local[k];
}

} // namespace stomp::dsp
