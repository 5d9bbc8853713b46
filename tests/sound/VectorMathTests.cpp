// The lane exponentials and tanhs against the library, over their whole ranges and at their
// edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "sound/DspMath.h"
#include "sound/VectorMath.h"

using namespace qarn::audio;

namespace
{
    float fromBits (std::uint32_t bits)
    {
        float f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }

    // The distance from the exact value in float steps at the exact value.
    double floatSteps (float got, double exact)
    {
        const auto rounded = (float) exact;
        const auto step = std::abs ((double) std::nextafter (rounded, 0.0f) - rounded);
        return std::abs (got - exact) / (step > 0.0 ? step : std::numeric_limits<float>::denorm_min());
    }
}

TEST (VectorMath, TanhOfFourFloatsIsWithinAFloatStepAndAFifth)
{
    // A dense sweep of the normal floats up to 20 (beyond, tanh is 1), each lane with its own
    // input: both branches, the seam between them at 0.7 and the hold at 9.
    double worst = 0.0;
    for (std::uint32_t bits = 0x00800000u; bits < 0x41a00000u; bits += 9973u)
    {
        const auto x = fromBits (bits);
        const Float4 in { x, -x, 0.7f * x, -1.3f * x };
        const auto out = tanhOf (in);
        for (int lane = 0; lane < 4; ++lane)
            worst = std::max (worst, floatSteps (out[lane], std::tanh ((double) in[lane])));
    }
    EXPECT_LE (worst, 1.2);

    const struct
    {
        float x, want;
    } edges[] = {
        { 0.0f, 0.0f },
        { 20.0f, 1.0f },
        { -1000.0f, -1.0f },
        { std::numeric_limits<float>::infinity(), 1.0f },
        { -std::numeric_limits<float>::infinity(), -1.0f },
    };
    for (const auto& e : edges)
    {
        SCOPED_TRACE (e.x);
        EXPECT_EQ (tanhOf (e.x), e.want);
    }
    EXPECT_TRUE (std::signbit (tanhOf (-0.0f)));
    EXPECT_TRUE (std::isnan (tanhOf (std::numeric_limits<float>::quiet_NaN())));
}

TEST (VectorMath, ExponentialAndTanhInDoubleLanesMatchTheLibrary)
{
    for (double x = -700.0; x <= 700.0; x += 0.0173)
    {
        const auto e = expLanes (Double2 { x, -x });
        ASSERT_NEAR (e[0] / std::exp (x), 1.0, 1.0e-14) << x;
        ASSERT_NEAR (e[1] / std::exp (-x), 1.0, 1.0e-14) << x;
    }
    // tanhLanes has the cases of tanhDouble (x itself near 0, 1 far out) and its accuracy.
    for (double x : { 0.0, 3.0e-7, 2.0e-6, 1.0e-3, 0.3, 0.7, 1.0, 5.0, 19.9, 25.0, 41.0, 1.0e6 })
        for (double sign : { 1.0, -1.0 })
        {
            SCOPED_TRACE (sign * x);
            const auto t = tanhLanes (Double2 { sign * x, 0.0 })[0];
            EXPECT_NEAR (t, std::tanh (sign * x), 1.0e-10 * std::abs (std::tanh (sign * x)));
            EXPECT_EQ (std::signbit (t), sign < 0.0);
        }
    EXPECT_TRUE (std::isnan (tanhLanes (Double2 { std::numeric_limits<double>::quiet_NaN(), 0.0 })[0]));
}

TEST (DspMath, TanOfSmallAnglesMatchesTheLibrary)
{
    // The angles of corners up to 0.3 fs, on a double and two at a time on lanes.
    for (double x = 0.0; x <= 0.3 * pi; x += 1.0e-4)
    {
        const auto want = std::tan (x);
        ASSERT_NEAR (tanSmallAngle (x), want, 1.0e-15 * want) << x;
        const auto lanes = tanSmallAngle (Double2 { x, 0.5 * x });
        ASSERT_EQ (lanes[0], tanSmallAngle (x)) << x;
        ASSERT_EQ (lanes[1], tanSmallAngle (0.5 * x)) << x;
    }
}
