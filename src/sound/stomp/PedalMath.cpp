// The rare path of the pedals' sine, kept out of line so that their sample loops stay small.
#include "sound/stomp/PedalMath.h"

namespace stomp::dsp
{

    float sinPiOfLarge (float u) noexcept
    {
        return static_cast<float> (std::sin (static_cast<double> (u) * 3.14159265358979323846));
    }

}   // namespace stomp::dsp
