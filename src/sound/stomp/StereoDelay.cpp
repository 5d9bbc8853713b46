// The whole-sample stereo delay line.
#include "sound/stomp/StereoDelay.h"

#include <algorithm>
#include <utility>

namespace stomp::dsp
{

    void StereoDelay::allocate (int capacity)
    {
        // At least one entry is kept, so a capacity of 0 or less still leaves a ring of one.
        const auto size = static_cast<size_t> (std::max (capacity, 1));
        ringLeft.assign (size, 0.0f);
        ringRight.assign (size, 0.0f);
        // Clamps the length set earlier to the new capacity and puts the write position back to 0.
        setLength (length);
    }

    void StereoDelay::setLength (int samples) noexcept
    {
        // process() wraps at length, not at the ring's size, so length must not exceed the
        // capacity.
        length = std::clamp (samples, 0, static_cast<int> (ringLeft.size()));
        clear();
    }

    void StereoDelay::clear() noexcept
    {
        std::fill (ringLeft.begin(), ringLeft.end(), 0.0f);
        std::fill (ringRight.begin(), ringRight.end(), 0.0f);
        writePosition = 0;
    }

    void StereoDelay::process (float* left, float* right, int n) noexcept
    {
        if (length <= 0)
            return;

        // Each sample swaps with the ring's oldest, in runs up to the ring's end.
        for (int done = 0; done < n;)
        {
            // With length 60, write position 50 and n 32, the first run takes 10 samples, then 22
            // from position 0.
            const auto run = std::min (n - done, length - writePosition);
            const auto from = static_cast<size_t> (writePosition);
            std::swap_ranges (left + done, left + done + run, ringLeft.data() + from);
            if (right != nullptr)
                std::swap_ranges (right + done, right + done + run, ringRight.data() + from);
            done += run;
            writePosition += run;
            if (writePosition >= length)
                writePosition = 0;
        }
    }

}   // namespace stomp::dsp
