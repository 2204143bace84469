// Our own single-precision pow, sin, cos and floor against the C library: within one ulp
// of the correctly rounded value (double-precision libm rounded to float) over many
// inputs, with the special values the renderer can meet.
#include "effect/render/core/det_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace quivera {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Distance in representable floats between two finite floats.
std::int64_t UlpDistance(float a, float b) {
    // Maps a float's bits to an integer that grows with its value. Non-negative floats keep their
    // bits and negative ones become INT32_MIN minus their bits, so -0.0 maps to 0 like +0.0 and
    // -0x1p-149 maps to -1. The int64 result keeps that subtraction from overflowing.
    auto ordered = [](float f) {
        std::int32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits < 0 ? std::int64_t{INT32_MIN} - bits : std::int64_t{bits};
    };
    // Neighbouring floats differ by 1; across zero, 0x1p-149 and -0x1p-149 are 2 apart.
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal; NaNs are checked with isnan
// instead, since no NaN compares equal.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(DetMathTest, PowIsWithinOneUlpOfTheCorrectlyRoundedPower) {
    struct Range {
        float baseLow, baseHigh, exponentLow, exponentHigh;
    };
    // The gamma curve's range first, then a wider one.
    const Range ranges[] = {{0.0f, 1.0f, 0.0f, 7.5f}, {1e-20f, 1e3f, -8.0f, 8.0f}};
    // A fixed seed makes the drawn inputs repeat from run to run, so a failing pair can be
    // replayed.
    std::mt19937 random(20240611);
    for (const Range& range : ranges) {
        std::uniform_real_distribution<float> base(range.baseLow, range.baseHigh);
        std::uniform_real_distribution<float> exponent(range.exponentLow, range.exponentHigh);
        std::int64_t worst = 0;
        for (int i = 0; i < 300000; ++i) {
            const float x = base(random);
            const float y = exponent(random);
            const float expected = static_cast<float>(std::pow(double{x}, double{y}));
            // Results that overflow float are left out here; the special-value test checks
            // overflow to infinity.
            if (std::isinf(expected)) continue;
            const std::int64_t distance = UlpDistance(DetPow(x, y), expected);
            worst = std::max(worst, distance);
            ASSERT_LE(distance, 1) << x << "^" << y;
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(DetMathTest, PowSpecialValues) {
    struct Case {
        float x, y, expected;
    };
    // Compared bit for bit, so 0^1.5 must give +0 and x^1 must return x unchanged. 0.5^140 =
    // 2^-140 is a subnormal that float holds exactly; 0.5^200 lies below 2^-149 and rounds to 0;
    // 10^50 passes the float range and gives infinity.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f},     {0.0f, 1.5f, 0.0f},           {0.0f, -1.0f, kInf},
        {1.0f, kNaN, 1.0f},     {kNaN, 0.0f, 1.0f},           {0.25f, 0.5f, 0.5f},
        {2.0f, 10.0f, 1024.0f}, {0.5f, 140.0f, 0x1p-140f},    {0.5f, 200.0f, 0.0f},
        {kInf, 2.0f, kInf},     {kInf, -2.0f, 0.0f},          {10.0f, 50.0f, kInf},
        {0.7f, 1.0f, 0.7f},     {0.123456f, 1.0f, 0.123456f},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameBits(DetPow(c.x, c.y), c.expected)) << c.x << "^" << c.y;
    EXPECT_TRUE(std::isnan(DetPow(kNaN, 2.0f)));
    EXPECT_TRUE(std::isnan(DetPow(0.5f, kNaN)));
    // A negative base yields NaN even with the integer exponent 2, where C pow gives 0.25.
    EXPECT_TRUE(std::isnan(DetPow(-0.5f, 2.0f)));
}

TEST(DetMathTest, SinAndCosAreWithinOneUlpOfTheCorrectlyRoundedValues) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> wide(-1e5f, 1e5f);
    std::uniform_real_distribution<float> narrow(-7.0f, 7.0f);
    for (int i = 0; i < 300000; ++i) {
        const float a = i % 2 ? wide(random) : narrow(random);
        ASSERT_LE(UlpDistance(DetSin(a), static_cast<float>(std::sin(double{a}))), 1) << a;
        ASSERT_LE(UlpDistance(DetCos(a), static_cast<float>(std::cos(double{a}))), 1) << a;
    }
    // Close to the zeros, where the argument reduction matters most.
    for (int k = -2000; k <= 2000; ++k) {
        // k times pi/2 in double, rounded to float, reaching about ±3141.6. With one neighbour on
        // each side these are the arguments whose sine or cosine lies closest to zero, where a
        // small reduction error costs the most ulps.
        const float a = static_cast<float>(k * 1.5707963267948966);
        for (float near : {a, std::nextafter(a, kInf), std::nextafter(a, -kInf)}) {
            ASSERT_LE(UlpDistance(DetSin(near), static_cast<float>(std::sin(double{near}))), 1)
                << near;
            ASSERT_LE(UlpDistance(DetCos(near), static_cast<float>(std::cos(double{near}))), 1)
                << near;
        }
    }
}

TEST(DetMathTest, SinAndCosSpecialValues) {
    // The wind's direction at 0 degrees: 1.5707964 lies a little past pi/2.
    EXPECT_TRUE(SameBits(DetCos(1.5707964f), static_cast<float>(std::cos(1.5707963705062866))));
    EXPECT_TRUE(SameBits(DetSin(1.5707964f), 1.0f));
    EXPECT_TRUE(SameBits(DetSin(0.0f), 0.0f));
    EXPECT_TRUE(SameBits(DetCos(0.0f), 1.0f));
    EXPECT_TRUE(std::isnan(DetSin(kInf)));
    EXPECT_TRUE(std::isnan(DetCos(kNaN)));
    // Far beyond any angle a user sets the values stay sines.
    EXPECT_LE(std::fabs(DetSin(3e38f)), 1.0f);
}

TEST(DetMathTest, FloorIsExact) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> small(-300.0f, 300.0f);
    std::uniform_real_distribution<float> large(-3e9f, 3e9f);
    for (int i = 0; i < 100000; ++i) {
        // Odd iterations draw from ±3e9, past what an int32 holds; even ones draw from ±300.
        const float x = i % 2 ? small(random) : large(random);
        ASSERT_TRUE(SameBits(DetFloor(x), std::floor(x))) << x;
    }
    // 8388607.5 is 2^23 - 0.5, the largest float with a fractional part, and 1e30 is already an
    // integer. The signed zeros and ±0x1p-149 must keep std::floor's bits, with -0x1p-149 flooring
    // to -1.
    for (float x : {-0.5f, 0.5f, -1.0f, 1.0f, -0.0f, 0.0f, -8388607.5f, 8388607.5f, 1e30f, -1e30f,
                    kInf, -kInf, 0x1p-149f, -0x1p-149f})
        EXPECT_TRUE(SameBits(DetFloor(x), std::floor(x))) << x;
    EXPECT_TRUE(std::isnan(DetFloor(kNaN)));
}

}  // namespace

}  // namespace quivera
