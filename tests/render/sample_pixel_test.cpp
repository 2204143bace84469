// The displacement pass's bilinear read against the sampling formula as written, computed
// here from its text alone: for each channel top = P[r0][c0] x (1 - ax) + P[r0][c1] x ax
// and bottom likewise from row r1, in single precision, both truncated toward zero at 8
// and 16 bits, then top x (1 - ay) + bottom x ay, truncated again. At every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "effect/render/core/pixel_traits.h"
#include "effect/render/displacement/displacement.h"
#include "effect/render/simd/simd_level.h"
#include "tests/render/test_image.h"

namespace quivera {

namespace {

// The sample at (x, y) of `source`, channel k, as the formula is written.
template <class Depth>
typename Depth::Channel WrittenSample(const TestImage<Depth>& source, float x, float y, int k) {
    using Channel = typename Depth::Channel;
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const auto clampInto = [](std::int32_t index, std::int32_t size) {
        return std::min(std::max(index, 0), size - 1);
    };
    const std::int32_t c0 = static_cast<std::int32_t>(fx + 0.5f);
    const std::int32_t r0 = static_cast<std::int32_t>(fy + 0.5f);
    const std::int32_t columns[2] = {clampInto(c0, source.width()),
                                     clampInto(c0 + 1, source.width())};
    const std::int32_t rows[2] = {clampInto(r0, source.height()),
                                  clampInto(r0 + 1, source.height())};
    const float ax = x - fx;
    const float ay = y - fy;
    float blended[2];
    for (int r = 0; r < 2; ++r) {
        const float left = static_cast<float>(source.at(columns[0], rows[r])[k]);
        const float right = static_cast<float>(source.at(columns[1], rows[r])[k]);
        blended[r] = left * (1.0f - ax) + right * ax;
        if (Depth::kIntegerChannels) blended[r] = std::trunc(blended[r]);
    }
    const float result = blended[0] * (1.0f - ay) + blended[1] * ay;
    return static_cast<Channel>(Depth::kIntegerChannels ? std::trunc(result) : result);
}

std::vector<SimdLevel> Levels() {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : kSimdLevels)
        if (UsableSimdLevel(level) == level) levels.push_back(level);
    return levels;
}

// Every output pixel displaced by `field` (times `scale`) from `source`, at `level`, against
// the written formula.
template <class Depth>
void ExpectWrittenSamples(TestImage<Depth>& source, const std::vector<float>& field,
                          std::int32_t width, std::int32_t height, float scale, SimdLevel level) {
    TestImage<Depth> output(width, height);
    DisplacementValues values;
    values.displace = true;
    values.displacementScale = scale;
    RunDisplacementPass<Depth>(source.view(), field.data(), output.view(), nullptr, values, level);
    for (std::int32_t i = 0; i < height; ++i) {
        for (std::int32_t j = 0; j < width; ++j) {
            const float move = field[static_cast<std::size_t>(i) * width + j] * scale;
            const float x = static_cast<float>(j) + move;
            const float y = static_cast<float>(i) + move;
            for (int k = 0; k < kChannelsPerPixel; ++k)
                ASSERT_EQ(output.at(j, i)[k], WrittenSample(source, x, y, k))
                    << SimdLevelName(level) << ", pixel " << j << ", " << i << ", channel " << k
                    << ", at " << x << ", " << y;
        }
    }
}

// The pixels 145, 126 over 130, 127 read at ax = ay = 0.66666794: the rows blend to
// 132.33331 and 127.99999, truncated to 132 and 127, which blend to 128.66666: 128.
// (Blending as a + (b - a) t instead gives 128 for the lower row, and 129 in the end.)
TEST(SamplePixelTest, TheWrittenFormulaAtEveryLevel) {
    const float weight = 0.66666794f;
    {
        // What the formula gives, step by step, here.
        TestImage<Depth8> fixture(2, 2);
        fixture.Fill(145, 145, 145, 145);
        fixture.Set(1, 0, 126, 126, 126, 126);
        fixture.Set(0, 1, 130, 130, 130, 130);
        fixture.Set(1, 1, 127, 127, 127, 127);
        for (int k = 0; k < kChannelsPerPixel; ++k)
            ASSERT_EQ(WrittenSample(fixture, weight, weight, k), 128);
    }
    // A row of 40 pixels that all move by the weight: pixel 0 reads the fixture, the others
    // read random pixels, in vector blocks at every level and in the scalar tail.
    TestImage<Depth8> source(41, 2);
    std::mt19937 random(21);
    std::uniform_int_distribution<int> level(0, 255);
    for (std::int32_t i = 0; i < 2; ++i)
        for (std::int32_t j = 0; j < 41; ++j)
            for (int k = 0; k < kChannelsPerPixel; ++k)
                source.at(j, i)[k] = static_cast<std::uint8_t>(level(random));
    source.Set(0, 0, 145, 145, 145, 145);
    source.Set(1, 0, 126, 126, 126, 126);
    source.Set(0, 1, 130, 130, 130, 130);
    source.Set(1, 1, 127, 127, 127, 127);
    const std::vector<float> field(40, weight);
    for (SimdLevel simd : Levels()) {
        TestImage<Depth8> output(40, 1);
        DisplacementValues values;
        values.displace = true;
        values.displacementScale = 1.0f;
        RunDisplacementPass<Depth8>(source.view(), field.data(), output.view(), nullptr, values,
                                    simd);
        for (int k = 0; k < kChannelsPerPixel; ++k)
            EXPECT_EQ(output.at(0, 0)[k], 128) << SimdLevelName(simd) << ", channel " << k;
        ExpectWrittenSamples(source, field, 40, 1, 1.0f, simd);
    }
}

template <class Depth>
class SamplePixelDepthTest : public testing::Test {};
using Depths = testing::Types<Depth8, Depth16, DepthFloat>;
TYPED_TEST_SUITE(SamplePixelDepthTest, Depths);

// Random pixels read at random positions, inside the image and beyond its edges, at every
// depth and level: every output pixel is the written formula's.
TYPED_TEST(SamplePixelDepthTest, RandomPositionsFollowTheWrittenFormula) {
    using Depth = TypeParam;
    std::mt19937 random(22);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    TestImage<Depth> source(37, 23);
    for (std::int32_t i = 0; i < source.height(); ++i)
        for (std::int32_t j = 0; j < source.width(); ++j)
            for (int k = 0; k < kChannelsPerPixel; ++k)
                source.at(j, i)[k] = Depth::Truncate(unit(random) * Depth::kFullScale);
    const std::int32_t width = 37, height = 23;
    std::vector<float> field(static_cast<std::size_t>(width) * height);
    for (float& v : field) v = noise(random);
    for (float scale : {0.37f, 5.5f, 40.0f})
        for (SimdLevel level : Levels())
            ExpectWrittenSamples(source, field, width, height, scale, level);
}

}  // namespace

}  // namespace quivera
