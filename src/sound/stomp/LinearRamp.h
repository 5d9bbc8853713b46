// A value that moves in a straight line to each new target over a fixed number of samples.
#pragma once

#include "sound/stomp/PedalMath.h"

#include <cmath>

namespace stomp::dsp
{

    /** Every new target restarts the ramp from the current value and covers the whole distance in the
        ramp length; a target approximately equal to the current one leaves a running ramp alone. The
        same behaviour on every JUCE version, unlike juce::SmoothedValue, whose target comparison
        changed. Audio thread once the length is set; allocates nothing. */
    class LinearRamp
    {
    public:
        /** Sets the length to floor(seconds x rate) samples and snaps to the target. */
        void reset (double sampleRate, double rampSeconds) noexcept
        {
            setLength (static_cast<int> (std::floor (rampSeconds * sampleRate)));
        }

        /** Sets the length in samples and snaps to the target. */
        void setLength (int samples) noexcept
        {
            length = samples;
            setCurrentAndTarget (target);
        }

        void setCurrentAndTarget (float value) noexcept
        {
            current = target = value;
            countdown = 0;
        }

        void setTarget (float newTarget) noexcept
        {
            if (approximatelyEqual (newTarget, target))
                return;

            if (length <= 0)
            {
                setCurrentAndTarget (newTarget);
                return;
            }

            target = newTarget;
            countdown = length;
            step = (target - current) / static_cast<float> (countdown);
        }

        /** Advances one sample and returns the value; ends exactly on the target. */
        float next() noexcept
        {
            if (countdown <= 0)
                return target;

            --countdown;
            current = countdown > 0 ? current + step : target;
            return current;
        }

        /** The same as n calls of next(). */
        void skip (int n) noexcept
        {
            if (n >= countdown)
            {
                setCurrentAndTarget (target);
                return;
            }

            current += step * static_cast<float> (n);
            countdown -= n;
        }

        /** The target once no ramp is running, else the value of the last step taken. */
        [[nodiscard]] float value() const noexcept { return countdown > 0 ? current : target; }
        [[nodiscard]] float targetValue() const noexcept { return target; }
        [[nodiscard]] bool isRamping() const noexcept { return countdown > 0; }

    private:
        float current = 1.0f;
        float target = 1.0f;
        float step = 0.0f;
        int countdown = 0;
        int length = 0;
    };

}   // namespace stomp::dsp
