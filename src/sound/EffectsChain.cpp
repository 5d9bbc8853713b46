// The effects behind the preview voice: drive, EQ and a tempo-synced delay.
#include "sound/EffectsChain.h"

#include <algorithm>
#include <cmath>

#include "sound/DistortionKinds.h"
#include "sound/DspMath.h"

namespace qarn::audio {

namespace
{
    constexpr float allPassCoef = 0.81818175f;
    constexpr double delayMemorySeconds = 6.5;
    const float tenToPoint6 = std::pow (10.0f, 0.6f);

    float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

    // The shapers' fixed offsets, through the same tanh as the curves, so silence maps to 0.
    const float tanhOf0p1 = tanhFloat (0.1f);
    const float tanhOf0p35 = tanhFloat (0.35f);
    const float tanhOf0p05 = tanhFloat (0.05f);

    // The waveshaper of kind k for input x at gain g (y = x g).
    [[gnu::always_inline]] inline float driveCurve (int k, float x, float g) noexcept
    {
        const auto y = x * g;
        switch (k)
        {
            case 0:  return tanhFloat (y + 0.1f) - tanhOf0p1;
            case 1:  return y >= 0.0f ? tanhFloat (y) : 0.75f * tanhFloat (y / 0.75f);
            case 2:  return tanhFloat (y + 0.35f) - tanhOf0p35 + 0.15f * y / (std::abs (y) + 1.0f);
            case 3:  return limit (y, -1.0f, 1.0f);
            case 4:
            {
                const auto q = y >= 0.0f ? tanhFloat (y) : 0.8f * tanhFloat (1.25f * y);
                return std::abs (x) < 0.002f ? q * std::abs (x) / 0.002f : q;
            }
            case 5:  return std::sin (y);
            case 6:
            {
                const auto q = tanhFloat (y);
                return 0.5f * (std::abs (q) - 0.5f) + 0.5f * q;
            }
            case 8:  return y / (std::abs (y) + 1.0f);
            case 9:  return std::sin (static_cast<float> (pi) * tanhFloat (0.5f * y));
            case 10: return tanhFloat (y);
            case 11:
            {
                const auto y2 = y * y;
                const auto y4 = y2 * y2;
                return y / std::pow (1.0f + y4 * y4, 0.125f);
            }
            case 12: return y / std::sqrt (y * y + 1.0f);
            case 13: return tanhFloat (y + 0.05f) - tanhOf0p05 + 0.05f * y;
            case 14:
            {
                const auto r = 0.375f * (1.0f - 1.0f / g) * tenToPoint6 / (tenToPoint6 - 1.0f);
                auto z = y;
                if (r >= 1.0e-4f)
                    z = y - r * tanhFloat (y / r);
                return tanhFloat (z);
            }
            case 16:
            {
                const auto q = tanhFloat (y);
                return 0.5f * (std::sqrt (q * q + 1.0e-4f) + q) + 0.3f * q;
            }
            case 17:
            {
                const auto c = limit (x / 0.35f, -1.0f, 1.0f);
                return 0.35f * (c + (g - 1.0f) / (tenToPoint6 - 1.0f)
                                        * (0.6f * (4.0f * c * c * c - 3.0f * c) + 0.8f * (2.0f * c * c - 1.0f)));
            }
            default: return y;   // crush (7) and slew (15): the stage itself quantises or slews
        }
    }

    struct SlewConstants { float d, e; };

    SlewConstants slewConstants (float driveAmount, double fs) noexcept
    {
        const auto t = limit (driveAmount, 0.0f, 1.0f);
        return { std::pow (10.0f, -1.1f * t),
                 static_cast<float> (std::pow (10.0, -1.52 * t) * 20000.0 * twoPi * 0.3 / (4.0 * fs)) };
    }

    float slewStep (float state, float target, SlewConstants c) noexcept
    {
        const auto diff = target - state;
        return state + c.d * diff / (std::abs (diff) * c.d / c.e + 1.0f);
    }

    float crushLevels (float driveAmount) noexcept
    {
        return std::exp2 (16.0f - 13.0f * driveAmount - 1.0f);
    }
}

float delayFeedbackHighPassHz (float position) noexcept
{
    return 20.0f * std::pow (100.0f, limit (position, 0.0f, 1.0f));
}

float delayFeedbackLowPassHz (float position) noexcept
{
    return 500.0f * std::pow (40.0f, limit (position, 0.0f, 1.0f));
}

double delayTailSeconds (const EffectsSettings& s, double bpm) noexcept
{
    if (! s.delayOn)
        return 0.0;
    const auto delaySeconds = limit (s.delayBeats, 0.0, 1.0e6) * 60.0 / limit (bpm, 20.0, 400.0);
    const auto lengthSeconds = std::min (delaySeconds, delayMemorySeconds);
    // Every delay scales an echo by the feedback, so after the first echo it takes
    // ln(1e-3) / ln(fb) delays to fall by 60 dB. Ping-pong repeats each left echo on the right
    // one delay later, and the feedback filters ring on for up to about 0.1 s after the last.
    const auto fb = (double) limit (s.delayFeedback, 0.0f, 0.9f);
    const auto repeats = fb > 1.0e-3 ? std::ceil (std::log (1.0e-3) / std::log (fb)) : 0.0;
    return lengthSeconds * (repeats + 1.0 + (s.delayPingPong ? 1.0 : 0.0)) + 0.1;
}

EffectsChain::EffectsChain()
{
    reset();
}

void EffectsChain::prepare (double rate, bool withDelay)
{
    sampleRate = usableSampleRate (rate);
    if (withDelay)
    {
        const auto length = static_cast<size_t> (std::floor (sampleRate * delayMemorySeconds)) + 8;
        delayLeft.assign (length, 0.0f);
        delayRight.assign (length, 0.0f);
    }
    else
    {
        delayLeft = {};
        delayRight = {};
    }
    designFir();
    buildCurves();
    eq.prepare (sampleRate);
    eq.resetFilters();
    prepareFilters();
    c120 = static_cast<float> (onePoleFromHz (120.0, sampleRate));
    c200ms = static_cast<float> (onePoleFromTime (0.2, sampleRate));
    c1500 = static_cast<float> (onePoleFromHz (1500.0, sampleRate));
    reset();
}

void EffectsChain::prepareFilters() noexcept
{
    c720 = static_cast<float> (onePoleFromHz (720.0, sampleRate));
    c1200 = static_cast<float> (onePoleFromHz (1200.0, sampleRate));
}

void EffectsChain::clearDelay() noexcept
{
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    feedbackHighPass = feedbackLowPass = 0.0f;
}

void EffectsChain::reset() noexcept
{
    clearDelay();
    history = {};
    historyStart = 0;
    upsampled = {};
    upIndex = 0;
    emphasisState = deemphasisState = 0.0f;
    toneState = dcIn = dcOut = lowSplit1 = lowSplit2 = 0.0f;
    inSquare = outSquare = 0.0f;
    preState = postState = slewState = 0.0f;
    crushHeld = 0.0f;
    crushCounter = 0.0;
    allPassIn = allPassOut = 0.0f;
    dryRing = {};
    dryIndex = 0;
    writeIndex = 0;
    levelGain = 1.0f;
    kept = {};
    emphasis = emphasisTarget;
    mix = drive = 0.0f;
    snapDrive = true;
    delayOnGain = dryGain = wetGain = 0.0f;
    currentDelay = -1.0;
    delayHasContent = false;
    snapDelay = true;
    eq.resetFilters();
}

void EffectsChain::designFir() noexcept
{
    double sum = 0.0;
    std::array<double, 64> h {};
    for (size_t n = 0; n < h.size(); ++n)
    {
        const auto t = (double) n - 31.5;
        const auto window = 0.42 - 0.5 * std::cos (twoPi * (double) n / 63.0) + 0.08 * std::cos (2.0 * twoPi * (double) n / 63.0);
        h[n] = std::sin (0.2 * pi * t) / (pi * t) * window;
        sum += h[n];
    }
    for (size_t n = 0; n < h.size(); ++n)
        fir[n] = static_cast<float> (h[n] / sum);
    for (size_t n = 0; n < h.size(); ++n)
        firReversed[n] = fir[63 - n];
}

void EffectsChain::buildCurves() noexcept
{
    constexpr int points = 512;
    std::array<float, points> ramp {};
    double rampSquares = 0.0;
    for (int i = 0; i < points; ++i)
    {
        ramp[(size_t) i] = 0.3f * (2.0f * (float) i / (float) points - 1.0f);
        rampSquares += (double) ramp[(size_t) i] * ramp[(size_t) i];
    }

    std::array<float, points> shaped {};
    for (int k = 0; k < 18; ++k)
    {
        for (int j = 0; j <= 32; ++j)
        {
            const auto a = (float) j / 32.0f;
            if (k == crushKind)
            {
                const auto levels = crushLevels (a);
                for (size_t i = 0; i < points; ++i)
                    shaped[i] = std::round (ramp[i] * levels) / levels;
            }
            else if (k == slewKind)
            {
                // A 110 Hz ramp at four times the rate, once to settle, then once more to sample.
                const auto c = slewConstants (a, sampleRate);
                const auto count = std::max (8, (int) std::floor (4.0 * sampleRate / 110.0));
                const auto target = [count] (int u) { return 0.3f * (2.0f * (float) u / (float) count - 1.0f); };
                float state = 0.0f;
                for (int u = 0; u < count; ++u)
                    state = slewStep (state, target (u), c);
                for (int i = 0; i < points; ++i)
                {
                    const auto from = (int) std::floor ((double) i * count / points);
                    const auto to = (int) std::floor ((double) (i + 1) * count / points);
                    for (int u = from; u < to; ++u)
                        state = slewStep (state, target (u), c);
                    shaped[(size_t) i] = state;
                }
            }
            else
            {
                const auto g = dbToGain (a * distortionKindTable[(size_t) k].maxDriveDb);
                for (size_t i = 0; i < points; ++i)
                    shaped[i] = driveCurve (k, ramp[i], g);
            }

            double mean = 0.0;
            for (auto o : shaped)
                mean += o;
            mean /= points;
            double variance = 0.0;
            for (auto o : shaped)
                variance += (o - mean) * (o - mean);
            makeup[(size_t) k][(size_t) j] = static_cast<float> (limit (std::sqrt (rampSquares / std::max (variance, 1.0e-12)), 0.05, 4.0));
        }
    }
}

float EffectsChain::makeupGain (int k, float x) const noexcept
{
    const auto& row = makeup[(size_t) std::clamp (k, 0, 17)];
    const auto p = 32.0f * limit (x, 0.0f, 1.0f);
    const auto i = std::min ((int) p, 31);
    return row[(size_t) i] + (p - (float) i) * (row[(size_t) i + 1] - row[(size_t) i]);
}

void EffectsChain::updateDrive (const EffectsSettings& s, bool enabled) noexcept
{
    const auto fs = static_cast<float> (sampleRate);
    mixCoef = 1.0f - std::exp (-1.0f / (0.02f * fs));
    driveCoef = 1.0f - std::exp (-1.0f / (0.03f * fs));

    mixTarget = s.distOn && enabled ? 1.0f : 0.0f;
    driveTarget = limit (s.drive, 0.0f, 1.0f);
    kind = std::clamp ((int) s.distType, 0, 17);
    distortion303 = s.distortion303;

    toneCoef = static_cast<float> (onePoleFromHz (800.0 * std::pow (20.0, (double) limit (s.distTone, 0.0f, 1.0f)), sampleRate));
    wetTarget = limit (s.distMix, 0.0f, 1.0f);
    emphasisTarget = s.distortionVoicing >= 2 ? 7.0f : 0.0f;

    preCoef = 0.0f;
    postCoef = 1.0f;
    switch (kind)
    {
        case 10: preCoef = c720;  postCoef = static_cast<float> (onePoleFromHz (6000.0, sampleRate)); break;
        case 11: preCoef = c1200; break;
        case 12: postCoef = static_cast<float> (onePoleFromHz (7000.0 * std::pow (10.0, -0.6 * (double) driveTarget), sampleRate)); break;
        case 13: postCoef = static_cast<float> (onePoleFromHz (12000.0, sampleRate)); break;
        default: break;
    }

    if (snapDrive)
    {
        drive = driveTarget;
        mix = mixTarget;
        wet = wetTarget;
        emphasis = emphasisTarget;
        snapDrive = false;
    }
}

void EffectsChain::pushHistory (float v) noexcept
{
    historyStart = (historyStart + 15) & 15;
    history[(size_t) historyStart] = v;
    history[(size_t) historyStart + 16] = v;
}

float EffectsChain::shapeSample (float x, float inputScale) noexcept
{
    mix += (mixTarget - mix) * mixCoef;
    drive += (driveTarget - drive) * driveCoef;
    wet += (wetTarget - wet) * driveCoef;
    emphasis += (emphasisTarget - emphasis) * driveCoef;
    if (emphasisTarget == 0.0f && emphasis < 1.0e-4f)
        emphasis = 0.0f;

    dryRing[(size_t) dryIndex] = x;
    const auto r = dryRing[(size_t) ((dryIndex - 15) & 31)];
    dryIndex = (dryIndex + 1) & 31;
    const auto dry = allPassCoef * r + allPassIn - allPassCoef * allPassOut;
    allPassIn = r;
    allPassOut = dry;

    if (mix > 1.0e-5f || mixTarget > 0.0f)
    {
        const auto shaped = driveSample (x * inputScale);
        const auto dryRef = kind == crushKind ? x : dry;
        return x + ((dryRef + (shaped / inputScale - dryRef) * wet) - x) * mix;
    }

    // Off: the band split and the oversampler's history keep running, so the drive comes on warm.
    const auto v = x * inputScale;
    lowSplit1 += (v - lowSplit1) * c120;
    lowSplit2 += (lowSplit1 - lowSplit2) * c120;
    pushHistory (v - lowSplit2);
    return x;
}

const EffectsChain::DriveGains& EffectsChain::gainsFor (float D) noexcept
{
    if (D == kept.drive && kind == kept.kind)
        return kept;
    const auto& row = distortionKindTable[(size_t) kind];
    const auto slew = slewConstants (kind == slewKind ? D : 0.0f, sampleRate);
    kept.drive = D;
    kept.kind = kind;
    kept.gain = dbToGain (D * row.maxDriveDb);
    kept.lowGain = dbToGain (D * row.lowBandShare * row.maxDriveDb);
    kept.makeup = makeupGain (kind, D);
    kept.lowMakeup = makeupGain (kind, D * row.lowBandShare);
    kept.slewD = slew.d;
    kept.slewE = slew.e;
    kept.crushLevels = crushLevels (D);
    kept.crushHold = 15.0 * D + 1.0;
    return kept;
}

float EffectsChain::driveSample (float v) noexcept
{
    const auto& k = gainsFor (drive);
    float b = 0.0f;

    if (kind == crushKind)
    {
        // From 16 bits at drive 0 down to 3 bits at drive 1, held for 1 to 16 samples.
        pushHistory (v);
        crushCounter += 1.0;
        if (crushCounter >= k.crushHold)
        {
            crushCounter -= k.crushHold;
            crushHeld = std::round (v * k.crushLevels) / k.crushLevels;
        }
        b = crushHeld * k.makeup;
    }
    else
    {
        lowSplit1 += (v - lowSplit1) * c120;
        lowSplit2 += (lowSplit1 - lowSplit2) * c120;
        const auto low = lowSplit2;

        float lowPart = 0.0f;
        auto w = v;
        if (! distortion303)
        {
            // The band below 120 Hz is shaped apart, once and without oversampling.
            lowPart = driveCurve (kind, low, k.lowGain) * k.lowMakeup;
            w = v - low;
        }
        const auto g = k.gain;

        if (kind == 10 || kind == 11)
        {
            preState += (w - preState) * preCoef;
            w = (w - preState) + (kind == 10 ? 0.35f * w : w);
        }

        const auto m = emphasis;
        emphasisState += (w - emphasisState) * c1500;
        pushHistory (m > 0.0f ? (w - emphasisState) * (m + 1.0f) + emphasisState : w);

        const SlewConstants slew { k.slewD, k.slewE };

        // Up by four (polyphase, 16 taps a phase), shape, then down through the same 64 taps.
        const auto* newestIn = history.data() + historyStart;
        float phases[4] = {};
        for (size_t j = 0; j < 16; ++j)
            for (size_t p = 0; p < 4; ++p)
                phases[p] += fir[4 * j + p] * newestIn[j];
        for (size_t p = 0; p < 4; ++p)
        {
            const auto c = 4.0f * phases[p];
            float e;
            if (kind == slewKind)
            {
                slewState = slewStep (slewState, c, slew);
                e = slewState;
            }
            else
            {
                e = driveCurve (kind, c, g);
            }
            upIndex = (upIndex + 1) & 63;
            upsampled[(size_t) upIndex] = e;
            upsampled[(size_t) upIndex + 64] = e;
        }
        // The 64 newest outputs, oldest first, against the reversed taps; eight running sums.
        const auto* window = upsampled.data() + upIndex + 1;
        float sums[8] = {};
        for (size_t j = 0; j < 64; j += 8)
            for (size_t q = 0; q < 8; ++q)
                sums[q] += firReversed[j + q] * window[j + q];
        auto sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));

        sum *= k.makeup;
        deemphasisState += (sum - deemphasisState) * c1500;
        b = (m > 0.0f ? (sum - deemphasisState) / (m + 1.0f) + deemphasisState : sum) + lowPart;

        postState += (b - postState) * postCoef;
        b = postState;
    }

    toneState += (b - toneState) * toneCoef;
    const auto out = toneState - dcIn + 0.9995f * dcOut;
    dcIn = toneState;
    dcOut = out;

    if (distortion303)
        return out;

    // Level compensation against the stage's input, frozen while either side is silent.
    inSquare += (v * v - inSquare) * c200ms;
    outSquare += (out * out - outSquare) * c200ms;
    if (inSquare > 1.0e-8f && outSquare > 1.0e-8f)
        levelGain += (limit (std::sqrt (inSquare / outSquare), 0.25f, 4.0f) - levelGain) * c200ms;
    return out * levelGain;
}

void EffectsChain::process (float* left, float* right, int n, const EffectsSettings& s, double bpm) noexcept
{
    if (delayLeft.empty() || n < 1 || left == nullptr)
        return;

    const auto fs = sampleRate;
    const auto fade = 1.0f - std::exp (-1.0f / (0.02f * static_cast<float> (fs)));
    updateDrive (s, ! s.distPre);

    const auto fb = limit (s.delayFeedback, 0.0f, 0.9f);
    const auto theta = limit (s.delayMix, 0.0f, 1.0f) * static_cast<float> (pi) / 2.0f;
    const auto dryTarget = s.delayOn ? std::cos (theta) : 1.0f;
    const auto wetGainTarget = s.delayOn ? std::sqrt (1.0f - 0.8f * fb * fb) * std::sin (theta) : 0.0f;
    const auto onTarget = s.delayOn ? 1.0f : 0.0f;
    if (snapDelay)
    {
        dryGain = dryTarget;
        wetGain = wetGainTarget;
        delayOnGain = onTarget;
    }

    const auto length = (int) delayLeft.size();
    const auto targetDelay = limit (s.delayBeats * 60.0 / limit (bpm, 20.0, 400.0) * fs, 1.0, (double) length - 4.0);
    if (currentDelay < 0.0 || snapDelay)
        currentDelay = targetDelay;
    snapDelay = false;

    const auto hpCoef = static_cast<float> (onePoleFromHz (delayFeedbackHighPassHz (s.delayHighPass), fs));
    const auto lpCoef = static_cast<float> (onePoleFromHz (delayFeedbackLowPassHz (s.delayTone), fs));
    const auto timeCoef = onePoleFromTime (0.05, fs);

    for (int i = 0; i < n; ++i)
        left[i] = shapeSample (left[i], 1.0f);

    eq.process (left, n, s);

    // A delay that is off, faded and emptied passes the block on unchanged: skip the lines and
    // only move on their write position and the time glide as the loop below would.
    if (! s.delayOn && ! delayHasContent && dryGain == 1.0f && wetGain == 0.0f && delayOnGain == 0.0f)
    {
        if (right != nullptr)
            std::copy (left, left + n, right);
        writeIndex = (int) (((long long) writeIndex + n) % length);
        currentDelay = targetDelay + (currentDelay - targetDelay) * std::pow (1.0 - timeCoef, (double) n);
        return;
    }

    const auto pingPong = s.delayPingPong;
    const auto pingPongGain = std::sqrt (1.0f + fb * fb);
    for (int i = 0; i < n; ++i)
    {
        const auto x = left[i];
        delayOnGain += (onTarget - delayOnGain) * fade;
        dryGain += (dryTarget - dryGain) * fade;
        wetGain += (wetGainTarget - wetGain) * fade;
        currentDelay += (targetDelay - currentDelay) * timeCoef;

        auto pos = (double) writeIndex - currentDelay;
        while (pos < 0.0)
            pos += length;
        const auto a = std::min ((int) pos, length - 1);
        const auto b = a + 1 < length ? a + 1 : 0;
        const auto frac = static_cast<float> (pos - a);
        const auto readL = delayLeft[(size_t) a] + (delayLeft[(size_t) b] - delayLeft[(size_t) a]) * frac;
        const auto readR = delayRight[(size_t) a] + (delayRight[(size_t) b] - delayRight[(size_t) a]) * frac;

        const auto feed = pingPong ? fb * fb * readR : fb * readL;
        auto w = x * delayOnGain + feed;
        feedbackHighPass += (w - feedbackHighPass) * hpCoef;
        w -= feedbackHighPass;
        feedbackLowPass += (w - feedbackLowPass) * lpCoef;
        w = feedbackLowPass;
        if (! std::isfinite (w))
        {
            w = 0.0f;
            feedbackHighPass = feedbackLowPass = 0.0f;
        }

        delayLeft[(size_t) writeIndex] = w;
        delayRight[(size_t) writeIndex] = pingPong ? (std::isfinite (readL) ? readL : 0.0f) : 0.0f;
        writeIndex = (writeIndex + 1) % length;

        float outL, outR;
        if (pingPong)
        {
            outL = dryGain * x + wetGain * pingPongGain * readL;
            outR = dryGain * x + wetGain * pingPongGain * readR;
        }
        else
        {
            outL = outR = dryGain * x + wetGain * readL;
        }
        if (right != nullptr)
        {
            left[i] = outL;
            right[i] = outR;
        }
        else
        {
            left[i] = 0.5f * (outL + outR);
        }
    }

    if (! s.delayOn && delayOnGain < 1.0e-4f && wetGain < 1.0e-4f)
    {
        if (delayHasContent)
            clearDelay();
        delayHasContent = false;
        // The fades end here (a step of less than 1e-4 on the dry side, and none on the wet side
        // now that the lines are empty), so later blocks can pass the signal on untouched.
        dryGain = 1.0f;
        wetGain = delayOnGain = 0.0f;
    }
    else
    {
        delayHasContent = true;
    }
}

} // namespace qarn::audio
