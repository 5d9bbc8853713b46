// The pedal chain's signal path and its fades.
#include "sound/stomp/RigEngine.h"

#include "sound/DspMath.h"
#include "sound/stomp/PedalCatalog.h"
#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp
{

    namespace
    {

        // The slots see a block after upsampling, so at 8x a full maxBlock becomes eight times as
        // many samples. The slots' input copies and the pedals' own buffers are sized by this.
        constexpr int slotInputCapacity = RigEngine::maxBlock * 8;
        const float limiterCeiling = std::pow (10.0f, -0.3f / 20.0f);   // -0.3 dBFS

        /** A linear fade's next value: by step towards the target, stopping on it. */
        float moveTowards (float value, float target, float step) noexcept
        {
            // The min and max keep a last, partial step from overshooting: 0.98 with a step of
            // 0.05 gives 1.0, not 1.03. Callers rely on this when they compare a fade with exactly
            // 0 or 1.
            return value < target ? std::min (value + step, target) : std::max (value - step, target);
        }

        /** Largest magnitude of one or two channels, ignoring NaN (the block's finite check catches those). */
        float peakOf (const float* left, const float* right, int n) noexcept
        {
            // The running peak stays the first argument of std::max: a comparison with NaN is
            // false, so the first argument is returned and a NaN sample leaves the peak as it was.
            float peak = 0.0f;
            for (int i = 0; i < n; ++i)
                peak = std::max (peak, std::abs (left[i]));
            if (right != nullptr)
                for (int i = 0; i < n; ++i)
                    peak = std::max (peak, std::abs (right[i]));
            return peak;
        }

        bool allFinite (const float* samples, int n) noexcept
        {
            bool finite = true;
            for (int i = 0; i < n; ++i)
                finite = finite && std::isfinite (samples[i]);
            return finite;
        }

    }   // namespace

    // Builds one pedal of every catalog type for each slot, so changing a slot's pedal while audio
    // runs only changes an index. typeIds, takesLevel and each slot's pedals are filled in the
    // same order and share that index.
    RigEngine::RigEngine()
    {
        for (const auto* type : pedalCatalog())
        {
            typeIds.push_back (type->id);
            // A type with a level label applies the level itself; setUpSlots() then holds the
            // slot's own gain at 1.
            takesLevel.push_back (type->levelLabel != nullptr);
            for (auto& slot : slots)
                slot.pedals.push_back (type->create());
        }

        // The half-band filters are designed for the ratio alone, so one build serves every rate.
        // Their latencies (49, 59.5 and 64.25 samples) round up to whole samples in whole
        // oversampled ones, which the alignment line adds.
        latency[0] = alignment[0] = 0;
        // Index 0 (1x) gets no oversampler, so its pointers stay null and users of
        // oversamplerFor() have to test for that.
        for (int k = 1; k <= 3; ++k)
        {
            const auto slot = static_cast<size_t> (k);
            oversamplers[slot] = std::make_unique<dsp::HalfBandOversampler> (2, k, maxBlock);
            monoOversamplers[slot] = std::make_unique<dsp::HalfBandOversampler> (1, k, maxBlock);

            // Worked through: 59.5 samples at 4x round up to 60, and the missing 0.5 is 2 samples
            // at the 4x rate. At 8x, 64.25 becomes 65 and the missing 0.75 is 6 samples. The small
            // subtraction before ceil keeps a value a hair above 49 from becoming 50.
            const auto reported = static_cast<double> (oversamplers[slot]->getLatencyInSamples());
            const auto whole = static_cast<int> (std::ceil (reported - 0.000001));
            const auto align = (whole - reported) * static_cast<double> (1 << k);
            jassert (std::abs (align - std::round (align)) <= 0.001);
            latency[slot] = whole;
            alignment[slot] = static_cast<int> (std::lround (align));
        }
    }

    RigEngine::~RigEngine() = default;

    // Allocates for the worst case, whatever index is asked for, because
    // applyOversamplingRequest() later changes the index on the audio thread. Until this has run
    // once, process() returns without touching its buffers.
    void RigEngine::prepare (double newSampleRate, int oversamplingIndex)
    {
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
        index = std::clamp (oversamplingIndex, 0, 3);

        const auto largestLatency = *std::max_element (latency.begin(), latency.end());

        for (auto* buffer : { &dryLeft, &dryRight, &bypassLeft, &bypassRight, &lowLeft, &lowRight })
            buffer->assign (static_cast<size_t> (maxBlock), 0.0f);
        slotInLeft.assign (static_cast<size_t> (slotInputCapacity), 0.0f);
        slotInRight.assign (static_cast<size_t> (slotInputCapacity), 0.0f);

        // Sized for the largest of the four latencies; updateRates() then only sets the length in
        // use.
        for (auto* line : { &dryLine, &bypassLine, &lowBandLine })
            line->allocate (std::max (largestLatency, 1));
        // Eight samples are enough, as the largest alignment worked out in the constructor is 6.
        alignmentLine.allocate (8);

        // Pedals get room for the 8x rate and the largest oversampled block, so a later change of
        // rate needs only their prepare().
        for (auto& slot : slots)
            for (auto& pedal : slot.pedals)
                pedal->allocate (8.0 * sampleRate, slotInputCapacity);

        for (auto* ramp : { &inputGain, &outputGain, &mixAmount })
            ramp->reset (sampleRate, 0.02);

        // The envelope's factor per sample, a time constant of 10 ms: at 48 kHz the envelope falls
        // to about 37 % in 480 samples.
        gateDecay = static_cast<float> (std::exp (-1.0 / (sampleRate * 0.01)));
        gateAttack = static_cast<float> (qarn::audio::onePoleFromTime (0.001, sampleRate));
        gateRelease = static_cast<float> (qarn::audio::onePoleFromTime (0.06, sampleRate));
        // 30 ms, which is 1440 samples at 48 kHz.
        gateHoldSamples = static_cast<int> (sampleRate * 0.03);
        limiterRelease = static_cast<float> (qarn::audio::onePoleFromTime (0.08, sampleRate));

        prepared = true;
        updateRates();
        reset();
    }

    // Sets everything that depends on the oversampling index. It runs from prepare() and also on
    // the audio thread in the middle of a change, so it must not allocate. It resets every pedal,
    // so a caller on the audio thread has to have faded the output out first.
    void RigEngine::updateRates() noexcept
    {
        const auto rate = sampleRate * static_cast<double> (1 << index);
        // One-pole coefficient for 8 Hz at the oversampled rate, since the DC followers run inside
        // the slots.
        dcCoefficient = static_cast<float> (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 8.0 / rate));

        // These three lines run at the base rate and take the latency in whole base samples. The
        // alignment line runs on the upsampled signal, so its length counts oversampled samples.
        const auto whole = latency[static_cast<size_t> (index)];
        dryLine.setLength (whole);
        bypassLine.setLength (whole);
        lowBandLine.setLength (whole);
        alignmentLine.setLength (alignment[static_cast<size_t> (index)]);

        for (auto& slot : slots)
        {
            // A 20 ms level ramp counted in oversampled samples, about 3840 at 48 kHz and 4x.
            slot.level.setLength (static_cast<int> (std::floor (0.02 * rate)));
            for (auto& pedal : slot.pedals)
            {
                pedal->prepare (rate);
                pedal->reset();
            }
        }
    }

    // Returns the chain to silence and keeps the rate, the index and the ramp targets. Besides
    // prepare(), process() calls it when the channel count changes and when a block turns out not
    // finite, so it also runs on the audio thread.
    void RigEngine::reset() noexcept
    {
        for (auto* set : { &oversamplers, &monoOversamplers })
            for (auto& os : *set)
                if (os != nullptr)
                    os->reset();

        for (auto& slot : slots)
        {
            // With no active pedal and a fade of 0, the next setUpSlots() can take the wanted
            // pedal at once and fade it in.
            slot.active = -1;
            slot.fade = slot.fadeTarget = 0.0f;
            slot.level.setCurrentAndTarget (slot.level.targetValue());
            slot.dcLeft = slot.dcRight = 0.0f;
            slot.running = false;
            for (auto& pedal : slot.pedals)
                pedal->reset();
        }

        boardFade = boardTarget = 0.0f;
        dryLine.clear();
        bypassLine.clear();
        alignmentLine.clear();
        lowBandLine.clear();

        for (auto* section : { &lowPassA, &lowPassC, &highPassB, &highPassD })
            section->resetState();

        // The ramps jump to their targets, so the restarted chain does not glide from old gains.
        for (auto* ramp : { &inputGain, &outputGain, &mixAmount })
            ramp->setCurrentAndTarget (ramp->targetValue());

        // Makes the next splitBands() clear its filters and design them again.
        splitRan = false;
        gateEnvelope = 0.0f;
        gateGain = 1.0f;
        gateHold = 0;
        gateOpen = true;
        limiterGain = 1.0f;
        limiterReduction = 0.0f;
        // A pending change of oversampling is dropped here; if the request still differs from the
        // index, the next block raises it again.
        oversamplingFade = 1.0f;
        changePending = false;
        muteCountdown = 0;
        inputPeakValue = outputPeakValue = 0.0f;
        // Zero means no form has run yet, so the next block takes its channel count without a
        // second reset.
        runningChannels = 0;
    }

    // The table is filled in the constructor, so this answers before prepare() as well. An index
    // out of range is limited to 0..3.
    int RigEngine::latencyFor (int oversamplingIndex) const noexcept
    {
        return latency[static_cast<size_t> (std::clamp (oversamplingIndex, 0, 3))];
    }

    dsp::HalfBandOversampler* RigEngine::oversamplerFor (bool stereo) const noexcept
    {
        return (stereo ? oversamplers : monoOversamplers)[static_cast<size_t> (index)].get();
    }

    // An unknown id gives -1, which setUpSlots() treats like a slot that is off.
    int RigEngine::catalogIndexOf (std::int32_t typeId) const noexcept
    {
        for (size_t i = 0; i < typeIds.size(); ++i)
            if (typeIds[i] == typeId)
                return static_cast<int> (i);
        return -1;
    }

    // Runs one block in place; a null right means mono. At most maxBlock samples are handled and
    // later ones are left as they were, so a caller splits longer buffers. The order is input
    // gain, slots between the band split and its sum, board fade, gate, mix with output gain, then
    // limiter.
    void RigEngine::process (float* left, float* right, int numSamples, const RigSettings& settings) noexcept
    {
        if (numSamples <= 0 || ! prepared)
            return;

        // The right channel's state stands still while the chain runs on one channel, and the two
        // forms use different oversamplers: a change of form starts the chain afresh.
        const auto stereo = right != nullptr;
        const auto channelCount = stereo ? 2 : 1;
        if (channelCount != runningChannels)
        {
            if (runningChannels != 0)
                reset();
            runningChannels = channelCount;
        }

        const auto n = std::min (numSamples, maxBlock);

        // Comes before everything that reads the index, because it may change the oversampling
        // factor and the length of the delay lines for this very block.
        applyOversamplingRequest (std::clamp (settings.oversampling, 0, 3));
        const auto factor = 1 << index;

        // The dry path is the raw input, late by the chain's latency like every other path.
        std::copy (left, left + n, dryLeft.data());
        if (stereo)
            std::copy (right, right + n, dryRight.data());
        // Fed in every block, even when the mix needs no dry signal, because the gate listens to
        // this path and the mix can move at any time.
        dryLine.process (dryLeft.data(), stereo ? dryRight.data() : nullptr, n);

        inputGain.setTarget (dsp::dbToGain (settings.inputDb));
        for (int i = 0; i < n; ++i)
        {
            const auto g = inputGain.next();
            left[i] *= g;
            if (stereo)
                right[i] *= g;
        }
        // Measured after the input gain, so it shows the level the pedals are fed.
        inputPeakValue = peakOf (left, right, n);

        const auto anyActive = setUpSlots (settings);

        // The bypass copy is taken after the input gain, the dry copy before it. Bypass is what
        // the board passes on when no slot runs, and what it fades from and to.
        std::copy (left, left + n, bypassLeft.data());
        if (stereo)
            std::copy (right, right + n, bypassRight.data());
        bypassLine.process (bypassLeft.data(), stereo ? bypassRight.data() : nullptr, n);

        auto* oversampler = oversamplerFor (stereo);

        // Both values are still those of the last block here. Zero for both means the oversampled
        // path is not heard, so it can be cleared without a click.
        if (boardFade <= 0.0f && boardTarget <= 0.0f)
        {
            // The board starts from a clean oversampler and split when the first slot comes in.
            if (anyActive)
            {
                if (oversampler != nullptr)
                    oversampler->reset();
                alignmentLine.clear();
            }
            splitRan = false;
        }
        boardTarget = anyActive ? 1.0f : 0.0f;

        if (boardFade <= 0.0f && boardTarget <= 0.0f)
        {
            std::copy (bypassLeft.data(), bypassLeft.data() + n, left);
            if (stereo)
                std::copy (bypassRight.data(), bypassRight.data() + n, right);
            // The level ramps are moved on by the samples they would have run through, so they do
            // not lag when a slot comes in.
            for (auto& slot : slots)
                slot.level.skip (n * factor);
        }
        else
        {
            const auto split = settings.lowKeepHz > 20.5f;
            if (split)
                splitBands (left, right, n, settings.lowKeepHz);
            // Set only after splitBands(), which reads the old value to see whether the split is
            // just starting.
            splitRan = split;

            float* channels[] = { left, right };
            juce::dsp::AudioBlock<float> block (channels, static_cast<size_t> (channelCount), static_cast<size_t> (n));
            auto* wetLeft = left;
            auto* wetRight = right;
            auto numOversampled = n;

            // The slots work directly on the upsampled channels, and processSamplesDown() brings
            // the result back into left and right. At 1x they work on left and right themselves.
            if (oversampler != nullptr)
            {
                auto up = oversampler->processSamplesUp (block);
                wetLeft = up.getChannelPointer (0);
                wetRight = stereo ? up.getChannelPointer (1) : nullptr;
                numOversampled = static_cast<int> (up.getNumSamples());
            }

            processSlots (wetLeft, wetRight, numOversampled, settings);

            if (oversampler != nullptr)
            {
                // Must run before downsampling, while fractions of a base sample are still whole
                // oversampled samples.
                alignmentLine.process (wetLeft, wetRight, numOversampled);
                oversampler->processSamplesDown (block);
            }

            // The low band went around the pedals and was delayed by the chain's latency, so it
            // meets the processed high band in time.
            if (splitRan)
            {
                for (int i = 0; i < n; ++i)
                    left[i] += lowLeft[static_cast<size_t> (i)];
                if (stereo)
                    for (int i = 0; i < n; ++i)
                        right[i] += lowRight[static_cast<size_t> (i)];
            }

            // A 15 ms crossfade, 720 samples at 48 kHz, between bypass and chain. When it reaches
            // 0 with no slot wanted, the next block takes the cheaper branch above.
            const auto boardStep = static_cast<float> (1.0 / (sampleRate * 0.015));
            for (int i = 0; i < n; ++i)
            {
                boardFade = moveTowards (boardFade, boardTarget, boardStep);
                if (boardFade < 1.0f)
                {
                    const auto idx = static_cast<size_t> (i);
                    left[i] = bypassLeft[idx] + (left[i] - bypassLeft[idx]) * boardFade;
                    if (stereo)
                        right[i] = bypassRight[idx] + (right[i] - bypassRight[idx]) * boardFade;
                }
            }
        }

        applyGate (left, right, n, settings.gateDb);
        applyOutput (left, right, n, settings);
        const auto smallestGain = applyLimiter (left, right, n, settings.limiter);

        outputPeakValue = peakOf (left, right, n);
        // Turns the block's smallest limiter gain into dB of reduction: 0.5 gives about 6 dB. The
        // limit of 120 dB belongs to a gain of 0.000001 and keeps the logarithm away from zero.
        if (smallestGain >= 1.0f)
            limiterReduction = 0.0f;
        else if (smallestGain <= 0.000001f)
            limiterReduction = 120.0f;
        else
            limiterReduction = -20.0f * std::log10 (smallestGain);

        // A NaN or infinity would live on in the filters' and followers' states, so clearing the
        // output alone is not enough: the whole chain restarts. The reset also sets the two peaks
        // and the reduction to 0.
        if (! (allFinite (left, n) && (! stereo || allFinite (right, n))))
        {
            std::fill (left, left + n, 0.0f);
            if (stereo)
                std::fill (right, right + n, 0.0f);
            reset();
        }
    }

    // A change takes several blocks: this raises changePending, applyOutput() lowers
    // oversamplingFade to 0 over 5 ms, and the first block that starts at 0 switches. The request
    // is read again at that moment, so going from 1 to 2 to 3 within the fade lands directly on 3.
    void RigEngine::applyOversamplingRequest (int requested) noexcept
    {
        if (requested != index && ! changePending)
            changePending = true;

        // The change waits until the output has faded out at the old rate.
        if (! changePending || oversamplingFade > 0.0f)
            return;

        index = requested;
        for (auto* set : { &oversamplers, &monoOversamplers })
            if (auto* os = (*set)[static_cast<size_t> (index)].get())
                os->reset();

        updateRates();

        // updateRates() has reset the pedals, so the slots start from nothing; setUpSlots() picks
        // the wanted pedals again in this same block.
        for (auto& slot : slots)
        {
            slot.active = -1;
            slot.fade = slot.fadeTarget = 0.0f;
        }

        boardFade = boardTarget = 0.0f;
        // For one latency after the switch, 60 samples at 4x, the delayed paths would give out
        // samples that entered before it. applyOutput() mutes that stretch and only then fades
        // back in.
        muteCountdown = latency[static_cast<size_t> (index)];
        changePending = false;
    }

    // Moves each slot towards its settings and returns whether any slot is audible or about to be.
    // processSlots() moves the fades themselves, so a change of pedal spans several blocks.
    bool RigEngine::setUpSlots (const RigSettings& settings) noexcept
    {
        bool anyActive = false;

        for (size_t k = 0; k < slots.size(); ++k)
        {
            const auto& wanted = settings.slots[k];
            auto& slot = slots[k];
            const auto wantedIndex = wanted.on ? catalogIndexOf (wanted.type) : -1;

            // A different pedal waits until the slot has faded to its input.
            if (wantedIndex != slot.active)
            {
                // If the old pedal is chosen again before the fade ends, the slot has never left
                // it: the target returns to 1 from wherever the fade stands, with no reset.
                slot.fadeTarget = 0.0f;
                if (slot.fade <= 0.0f)
                {
                    slot.active = wantedIndex;
                    // Cleared so that nothing from the pedal's last use sounds in the new fade.
                    if (wantedIndex >= 0)
                        slot.pedals[static_cast<size_t> (wantedIndex)]->reset();
                }
            }

            // Tested after the switch above, so a newly taken pedal starts to fade in within the
            // same call.
            if (slot.active == wantedIndex)
                slot.fadeTarget = wantedIndex >= 0 ? 1.0f : 0.0f;

            if (slot.active >= 0 && takesLevel[static_cast<size_t> (slot.active)])
            {
                // The pedal applies the level, so the slot's gain goes to 1; otherwise the level
                // would count twice.
                slot.pedals[static_cast<size_t> (slot.active)]->setLevel (wanted.levelDb);
                slot.level.setTarget (1.0f);
            }
            else
            {
                slot.level.setTarget (dsp::dbToGain (wanted.levelDb));
            }

            // A slot counts as running until its fade-out is done, which keeps the board from
            // switching to bypass too early.
            slot.running = slot.active >= 0 && (slot.fade > 0.0f || slot.fadeTarget > 0.0f);
            anyActive = anyActive || slot.running;
        }

        return anyActive;
    }

    // Leaves the high band in left and right for the pedals and the low band in lowLeft and
    // lowRight, delayed by the chain's latency. right may be null.
    void RigEngine::splitBands (float* left, float* right, int n, float lowKeepHz) noexcept
    {
        // The upper limit keeps the crossover below half the sample rate, where the filter design
        // would break down.
        const auto frequency = std::clamp (static_cast<double> (lowKeepHz), 5.0, 0.49 * sampleRate);

        if (! splitRan)
        {
            for (auto* section : { &lowPassA, &lowPassC, &highPassB, &highPassD })
                section->resetState();
            lowBandLine.clear();
        }

        // Butterworth sections (Q 1/sqrt 2), two in series per band: a fourth-order Linkwitz-Riley
        // crossover, whose bands add back to an all-pass.
        if (! splitRan || std::abs (frequency - designedSplitHz) > 0.25)
        {
            constexpr double butterworthQ = 0.70710678118654752;
            dsp::designBiquad (lowPassA, dsp::BiquadType::lowPass, frequency, butterworthQ, 0.0, sampleRate);
            dsp::designBiquad (lowPassC, dsp::BiquadType::lowPass, frequency, butterworthQ, 0.0, sampleRate);
            dsp::designBiquad (highPassB, dsp::BiquadType::highPass, frequency, butterworthQ, 0.0, sampleRate);
            dsp::designBiquad (highPassD, dsp::BiquadType::highPass, frequency, butterworthQ, 0.0, sampleRate);
            designedSplitHz = frequency;
        }

        for (int i = 0; i < n; ++i)
        {
            const auto idx = static_cast<size_t> (i);
            lowLeft[idx] = lowPassC.processLeft (lowPassA.processLeft (left[i]));
            left[i] = highPassD.processLeft (highPassB.processLeft (left[i]));
        }

        // Both channels use the same four sections but separate states, through processLeft and
        // processRight.
        if (right != nullptr)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto idx = static_cast<size_t> (i);
                lowRight[idx] = lowPassC.processRight (lowPassA.processRight (right[i]));
                right[i] = highPassD.processRight (highPassB.processRight (right[i]));
            }
        }

        lowBandLine.process (lowLeft.data(), right != nullptr ? lowRight.data() : nullptr, n);
    }

    // Runs the slots in series, in place and at the oversampled rate, each taking the output of
    // the one before. All steps here are per oversampled sample: 15 ms for a slot's fade, 50 ms
    // for the DC amount.
    void RigEngine::processSlots (float* left, float* right, int numOversampled, const RigSettings& settings) noexcept
    {
        const auto rate = sampleRate * static_cast<double> (1 << index);
        const auto dcTarget = settings.dcBlock ? 1.0f : 0.0f;
        const auto dcStep = static_cast<float> (1.0 / (rate * 0.05));
        const auto fadeStep = static_cast<float> (1.0 / (rate * 0.015));
        const auto count = static_cast<size_t> (numOversampled);
        const auto stereo = right != nullptr;

        for (size_t k = 0; k < slots.size(); ++k)
        {
            auto& slot = slots[k];
            // The slot passes its input on unchanged; only its level ramp keeps time.
            if (slot.active < 0 || (slot.fade <= 0.0f && slot.fadeTarget <= 0.0f))
            {
                slot.level.skip (numOversampled);
                continue;
            }

            const auto& knobs = settings.slots[k];
            auto& pedal = *slot.pedals[static_cast<size_t> (slot.active)];

            // The exact comparison of the DC amounts works because moveTowards() stops on its
            // target.
            if (slot.fade >= 1.0f && slot.fadeTarget >= 1.0f && ! slot.level.isRamping() && dcAmount == dcTarget)
            {
                // A settled slot: the loop below with its fade, ramp and DC amount standing still, the
                // same operations on every sample without the tests, run by the pedal in its last pass.
                const auto g = slot.level.value();
                // The DC followers' states go in by value through these structs, so they have to
                // be read back after the call or the followers would start each block from old
                // values.
                dsp::SlotOutput outputs[] = { { slot.dcLeft, dcCoefficient, dcAmount, g },
                                              { slot.dcRight, dcCoefficient, dcAmount, g } };
                pedal.processInto (left, right, numOversampled, knobs.drive, knobs.character, outputs);
                slot.dcLeft = outputs[0].state;
                if (stereo)
                    slot.dcRight = outputs[1].state;
                continue;
            }

            // Kept because the pedal overwrites its buffers and the fade blends its output with
            // this input.
            std::copy (left, left + count, slotInLeft.data());
            if (stereo)
                std::copy (right, right + count, slotInRight.data());
            pedal.process (left, right, numOversampled, knobs.drive, knobs.character);

            // Every slot starts from the same DC amount; it advances once for the whole block below.
            auto dc = dcAmount;
            for (size_t i = 0; i < count; ++i)
            {
                // The follower tracks the offset even while the DC block is off, so its estimate
                // is already settled when the amount starts to rise.
                slot.dcLeft += (left[i] - slot.dcLeft) * dcCoefficient;
                dc = moveTowards (dc, dcTarget, dcStep);
                const auto l = left[i] - slot.dcLeft * dc;

                const auto g = slot.level.next();
                // Gain, fade and DC amount move once per sample frame and serve both channels,
                // which keeps the stereo image still.
                slot.fade = moveTowards (slot.fade, slot.fadeTarget, fadeStep);

                if (slot.fade >= 1.0f)
                    left[i] = g * l;
                else
                    left[i] = slotInLeft[i] + (g * l - slotInLeft[i]) * slot.fade;

                if (stereo)
                {
                    slot.dcRight += (right[i] - slot.dcRight) * dcCoefficient;
                    const auto r = right[i] - slot.dcRight * dc;
                    right[i] = slot.fade >= 1.0f ? g * r : slotInRight[i] + (g * r - slotInRight[i]) * slot.fade;
                }
            }
        }

        // One move for the whole block, equal to what each slot's local copy went through: at 48
        // kHz and 1x, 32 samples add 32/2400, about 0.013.
        dcAmount = moveTowards (dcAmount, dcTarget, dcStep * static_cast<float> (numOversampled));
    }

    void RigEngine::applyGate (float* left, float* right, int n, float gateDb) noexcept
    {
        // The snap matters: a one-pole only creeps up on its target, and the branch for a gate
        // that is off ends only at a gain of exactly 1.
        const auto settle = [this] (float target, float coefficient)
        {
            gateGain += (target - gateGain) * coefficient;
            if (std::abs (target - gateGain) < 0.00001f)
                gateGain = target;
        };

        if (gateDb > -79.9f)
        {
            // The 6 dB between the thresholds stop chatter: a gate at -40 dB opens at 0.01 and
            // starts to close only below about 0.005. In between it keeps its state.
            const auto openThreshold = dsp::dbToGain (gateDb);
            const auto closeThreshold = dsp::dbToGain (gateDb - 6.0f);

            for (int i = 0; i < n; ++i)
            {
                // The detector listens to the delayed raw input, so the gate follows the playing, not
                // what the pedals make of it.
                const auto idx = static_cast<size_t> (i);
                const auto dry = right != nullptr ? std::max (std::abs (dryLeft[idx]), std::abs (dryRight[idx])) : std::abs (dryLeft[idx]);
                // Rises at once with a peak and falls by the decay factor, so the zero crossings
                // of a wave do not read as silence.
                gateEnvelope = std::max (dry, gateEnvelope * gateDecay);

                if (gateEnvelope >= openThreshold)
                {
                    gateOpen = true;
                    gateHold = gateHoldSamples;
                }
                else if (gateEnvelope < closeThreshold && gateOpen)
                {
                    // The hold counts down only below the lower threshold and is refilled by each
                    // sample that reaches the upper one.
                    if (gateHold > 0)
                        --gateHold;
                    if (gateHold <= 0)
                        gateOpen = false;
                }

                const auto target = gateOpen ? 1.0f : 0.0f;
                settle (target, target > gateGain ? gateAttack : gateRelease);
                left[i] *= gateGain;
                if (right != nullptr)
                    right[i] *= gateGain;
            }
        }
        else if (gateGain < 1.0f || ! gateOpen)
        {
            // The gate was switched off while it was closed or still moving: it opens over the
            // normal attack instead of jumping to full gain.
            gateOpen = true;
            for (int i = 0; i < n; ++i)
            {
                settle (1.0f, gateAttack);
                left[i] *= gateGain;
                if (right != nullptr)
                    right[i] *= gateGain;
            }
        }
    }

    void RigEngine::applyOutput (float* left, float* right, int n, const RigSettings& settings) noexcept
    {
        mixAmount.setTarget (std::clamp (settings.mix, 0.0f, 1.0f));
        outputGain.setTarget (dsp::dbToGain (settings.outputDb));
        const auto fadeStep = static_cast<float> (1.0 / (sampleRate * 0.005));
        const auto stereo = right != nullptr;

        // At both ends one signal is returned untouched, so full mix or full dry carries no
        // rounding from the blend.
        const auto mixed = [] (float processed, float dry, float m)
        {
            if (m <= 0.0f)
                return dry;
            return m < 1.0f ? dry + (processed - dry) * m : processed;
        };

        for (int i = 0; i < n; ++i)
        {
            const auto idx = static_cast<size_t> (i);
            // The ramps move on while the output is muted too, so they keep to time.
            const auto m = mixAmount.next();
            const auto o = outputGain.next();

            // While muted the output is exactly 0.
            auto muted = false;
            if (muteCountdown > 0)
            {
                --muteCountdown;
                muted = true;
            }
            else
            {
                // Down while a change waits, up otherwise, 240 samples each way at 48 kHz. It
                // stands still during the mute, so the fade in starts after it.
                if (changePending)
                    oversamplingFade = std::max (0.0f, oversamplingFade - fadeStep);
                else if (oversamplingFade < 1.0f)
                    oversamplingFade = std::min (1.0f, oversamplingFade + fadeStep);
            }

            left[i] = muted ? 0.0f : mixed (left[i], dryLeft[idx], m) * o * oversamplingFade;
            if (stereo)
                right[i] = muted ? 0.0f : mixed (right[i], dryRight[idx], m) * o * oversamplingFade;
        }
    }

    // Limits without look-ahead: the gain drops at once and recovers over about 80 ms, equally for
    // both channels. A peak of 2.0 against the ceiling of about 0.966 gives a gain of about 0.483.
    // Returns the block's smallest gain, 1 when nothing was reduced.
    float RigEngine::applyLimiter (float* left, float* right, int n, bool limiterOn) noexcept
    {
        auto smallest = 1.0f;
        const auto stereo = right != nullptr;

        for (int i = 0; i < n; ++i)
        {
            float target = 1.0f;
            if (limiterOn)
            {
                const auto peak = stereo ? std::max (std::abs (left[i]), std::abs (right[i])) : std::abs (left[i]);
                if (peak > limiterCeiling)
                    target = limiterCeiling / peak;
            }
            else if (limiterGain >= 1.0f)
            {
                // Off and fully recovered, so the sample passes as it is. Until then a limiter
                // just switched off keeps releasing towards 1.
                continue;
            }

            if (limiterGain > target)
            {
                limiterGain = target;
            }
            else
            {
                limiterGain += (target - limiterGain) * limiterRelease;
                // Without the snap the gain would only approach 1, and the tests for a gain of 1
                // would not be met.
                if (std::abs (target - limiterGain) < 0.00001f)
                    limiterGain = target;
            }

            if (limiterGain < 1.0f)
            {
                left[i] *= limiterGain;
                if (stereo)
                    right[i] *= limiterGain;
            }

            if (limiterOn)
            {
                // The gain already brings a peak to the ceiling; the clamp removes what rounding
                // may leave above it.
                left[i] = std::clamp (left[i], -limiterCeiling, limiterCeiling);
                if (stereo)
                    right[i] = std::clamp (right[i], -limiterCeiling, limiterCeiling);
            }

            smallest = std::min (smallest, limiterGain);
        }

        return smallest;
    }

}   // namespace stomp
