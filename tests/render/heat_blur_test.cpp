// The heat value, the gate of the heat stage, the smoothing of the heat map and the heat
// blur, the blur against a direct reference of its box average.
#include "effect/render/heat_blur/heat_blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "effect/render/core/pixel_traits.h"
#include "tests/render/test_image.h"

namespace quivera {

namespace {

// The expected values fit amount × (|d| − bias) / (1 − bias), with nothing at or below the bias. d
// 0.75, bias 0.5, amount 40 gives 0.25 / 0.5 × 40 = 20. d −1 counts like 1, while d −0.3 lies
// under the bias and gives 0.
TEST(HeatValueTest, GrowsFromTheBiasToTheFullAmount) {
    struct Case {
        float d, bias, amount, expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 40, 0}, {-0.3f, 0.5f, 40, 0}, {0.75f, 0.5f, 40, 20}, {-1, 0.5f, 40, 40},
        {1, 0.5f, 40, 40},   {0.5f, 0, 10, 5},     {0, 0, 10, 0},         {1, 0.9f, 10, 10},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(HeatValue(c.d, c.bias, c.amount), c.expected)
            << c.d << " " << c.bias << " " << c.amount;
}

// The stage runs only in the all and heat modes, with a bias below 1 and a nonzero amount. A NaN
// bias fails the comparison and keeps the stage off.
TEST(HeatStageTest, RunsOnlyWithAmountBelowFullBiasAndInTheRightModes) {
    struct Case {
        std::uint8_t mode;
        float bias, amount;
        bool runs;
    };
    const Case cases[] = {
        {kRenderAll, 0.5f, 50, true},           {kRenderHeat, 0.5f, 50, true},
        {kRenderDisplacement, 0.5f, 50, false}, {kRenderNoisePattern, 0.5f, 50, false},
        {kRenderAll, 1.0f, 50, false},          {kRenderAll, 1.5f, 50, false},
        {kRenderAll, 0.5f, 0, false},           {kRenderAll, std::nanf(""), 50, false},
    };
    for (const Case& c : cases) {
        // Starting from the defaults, each case changes just the three fields under test.
        RenderSettings s = DefaultSettings();
        s.renderMode = c.mode;
        s.heatBias = c.bias;
        s.heatAmount = c.amount;
        EXPECT_EQ(HeatStageRuns(s), c.runs) << int(c.mode) << " " << c.bias << " " << c.amount;
    }
}

// Smooths a map holding 1 at one pixel and returns the result.
std::vector<float> SmoothImpulse(float softness, int size, int at) {
    // The output starts at -1, so a pixel that SmoothHeatMap leaves unwritten shows up in the sums
    // or comparisons.
    std::vector<float> map(static_cast<std::size_t>(size * size), 0.0f), out(map.size(), -1.0f);
    map[static_cast<std::size_t>(at * size + at)] = 1;
    SmoothHeatMap(map.data(), out.data(), size, size, softness);
    return out;
}

TEST(SmoothHeatMapTest, HalfSizeFollowsTheSoftness) {
    // Two rounds of a 2hs-wide box, shifted half a pixel toward the bottom right, spread
    // an impulse at p over p - 2hs .. p + 2hs - 2, keeping its sum.
    struct Case {
        float softness;
        int hs;
    };
    const int size = 64, p = 30;
    // The half sizes match softness / 2 rounded half away from zero: 5 gives 2.5 and so 3, 3 gives
    // 1.5 and so 2, and 2.9 gives 1.45 and so 1. For softness 5, an impulse at 30 must reach
    // columns 24 to 34.
    for (const Case c : {Case{1, 1}, Case{5, 3}, Case{20, 10}, Case{2.9f, 1}, Case{3, 2}}) {
        const std::vector<float> out = SmoothImpulse(c.softness, size, p);
        int first = size, last = -1;
        double sum = 0;
        // Only row p is scanned for the extent. At hs 10 that row spans columns 10 to 48, inside
        // the 64-pixel map, so no border cuts it.
        for (int j = 0; j < size; ++j) {
            // The tables leave rounding dust of about 1e-17 where the box sums nothing.
            if (out[static_cast<std::size_t>(p * size + j)] > 1e-9f) {
                first = std::min(first, j);
                last = std::max(last, j);
            }
        }
        // The sum covers the whole map, so the spread over both axes must keep the impulse's total
        // of 1.
        for (float v : out) sum += v;
        EXPECT_EQ(first, p - 2 * c.hs) << c.softness;
        EXPECT_EQ(last, p + 2 * c.hs - 2) << c.softness;
        EXPECT_NEAR(sum, 1.0, 1e-6) << c.softness;
    }
    // Below 1 the map is copied as it is.
    const std::vector<float> copied = SmoothImpulse(0.5f, size, p);
    // Bit-exact: 1 at the impulse and 0 everywhere else, with the -1 fill fully overwritten.
    for (int k = 0; k < size * size; ++k)
        ASSERT_EQ(copied[static_cast<std::size_t>(k)], k == p * size + p ? 1.0f : 0.0f);
}

TEST(SmoothHeatMapTest, FadesTowardTheBorders) {
    const int w = 40, h = 30;
    std::vector<float> map(static_cast<std::size_t>(w * h), 8.0f), out(map.size());
    SmoothHeatMap(map.data(), out.data(), w, h, 5);
    EXPECT_FLOAT_EQ(out[15 * w + 20], 8.0f) << "inside, a flat map stays flat";
    // The corner falls below half of 8 yet stays above zero, and the end of an interior row falls
    // below 8, so values fade toward the borders instead of holding the edge value.
    EXPECT_LT(out[0], 4.0f);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_LT(out[15 * w + w - 1], 8.0f);
}

// Runs each typed test for 8-bit, 16-bit and float channels.
template <class Depth>
class HeatBlurTest : public testing::Test {};
using Depths = testing::Types<Depth8, Depth16, DepthFloat>;
TYPED_TEST_SUITE(HeatBlurTest, Depths);

template <class Depth>
typename Depth::Channel Level(double fraction) {
    // Scales a fraction of the depth's full scale and truncates it to the channel type, so integer
    // depths get whole levels.
    return Depth::Truncate(fraction * Depth::kFullScale);
}

TYPED_TEST(HeatBlurTest, UniformImageStaysUniformUpToTheEdges) {
    using Depth = TypeParam;
    const int w = 37, h = 23;
    TestImage<Depth> in(w, h), out(w, h);
    in.Fill(Level<Depth>(0.8), Level<Depth>(0.2), Level<Depth>(0.55), Level<Depth>(1.0));
    std::vector<float> heat(static_cast<std::size_t>(w * h));
    std::mt19937 random(1);
    std::uniform_real_distribution<float> width(0.0f, 30.0f);
    // Blur widths of 0 to 30 per pixel, many wider than the 23-row image. Since the box average
    // divides by the part of the box inside the image, a uniform image must come out byte for byte
    // the same, edges included.
    for (float& v : heat) v = width(random);
    ApplyHeatBlur<Depth>(in.view(), out.view(), heat.data());
    EXPECT_EQ(out.PixelBytes(), in.PixelBytes());
}

TYPED_TEST(HeatBlurTest, PixelsWithHeatUpToOneKeepTheirValue) {
    using Depth = TypeParam;
    const int w = 19, h = 11;
    TestImage<Depth> in(w, h), out(w, h);
    std::mt19937 random(2);
    std::uniform_real_distribution<double> level(0.0, 1.0);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            in.Set(j, i, Level<Depth>(level(random)), Level<Depth>(level(random)),
                   Level<Depth>(level(random)), Level<Depth>(level(random)));
    // Blur widths 0 and exactly 1, and 9 in one column whose pixels must change.
    std::vector<float> heat(static_cast<std::size_t>(w * h));
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            heat[static_cast<std::size_t>(i * w + j)] = j == 7 ? 9.0f : (i + j) % 2;
    ApplyHeatBlur<Depth>(in.view(), out.view(), heat.data());
    int changed = 0;
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            for (int k = 0; k < 4; ++k) {
                if (j != 7)
                    ASSERT_EQ(out.at(j, i)[k], in.at(j, i)[k]) << j << ", " << i;
                else
                    changed += out.at(j, i)[k] != in.at(j, i)[k];
            }
        }
    }
    // More changed channels than rows means column 7 changes by more than one channel per pixel on
    // average.
    EXPECT_GT(changed, h);
}

// The box average from its definition: each pixel covers a unit square; the average over
// a w x w box centred on the pixel's centre, weighted by overlap and divided by the part
// of the box inside the image. Run twice, the second time on the first one's result.
std::vector<double> ReferenceBlur(const std::vector<double>& image, const std::vector<float>& heat,
                                  int w, int h) {
    // Each round reads current and writes next, a copy of current. Pixels skipped for a box of 1
    // or less keep their value, and the second round sees the first round's output.
    std::vector<double> current = image;
    for (int round = 0; round < 2; ++round) {
        std::vector<double> next = current;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const double box = heat[static_cast<std::size_t>(r * w + c)];
                // Also skips NaN widths, since the comparison is false for them.
                if (!(box > 1)) continue;
                // Box edges are clipped to the image. A box of 3 at column 0 spans x 0 to 2,
                // covering columns 0 and 1 in full. A box of 2 at column 5 spans 4.5 to 6.5: half
                // of column 4, all of 5 and half of 6.
                const double x0 = std::max(c + 0.5 - box / 2, 0.0),
                             x1 = std::min(c + 0.5 + box / 2, double(w));
                const double y0 = std::max(r + 0.5 - box / 2, 0.0),
                             y1 = std::min(r + 0.5 + box / 2, double(h));
                double sum = 0;
                for (int rr = 0; rr < h; ++rr) {
                    const double dy = std::min(y1, rr + 1.0) - std::max(y0, double(rr));
                    if (dy <= 0) continue;
                    for (int cc = 0; cc < w; ++cc) {
                        const double dx = std::min(x1, cc + 1.0) - std::max(x0, double(cc));
                        if (dx > 0) sum += dx * dy * current[static_cast<std::size_t>(rr * w + cc)];
                    }
                }
                // Divides by the box's area inside the image, 2 rather than 3 along x in the
                // column-0 example, so edges average only real pixels.
                next[static_cast<std::size_t>(r * w + c)] = sum / ((x1 - x0) * (y1 - y0));
            }
        }
        current = next;
    }
    return current;
}

TYPED_TEST(HeatBlurTest, AveragesEachPixelsBoxTwice) {
    using Depth = TypeParam;
    const int w = 24, h = 17;
    TestImage<Depth> in(w, h), out(w, h);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> level(0.0, 1.0);
    std::uniform_real_distribution<float> box(0.0f, 9.0f);
    std::vector<float> heat(static_cast<std::size_t>(w * h));
    for (float& v : heat) v = box(random);
    // A box of 1.01 at the corner spans 0 to 1.005 on each axis: pixel (0,0) in full plus a 0.005
    // sliver of its neighbours, divided by 1.005 per axis.
    heat[0] = 1.01f;  // barely blurred
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            in.Set(j, i, Level<Depth>(level(random)), Level<Depth>(level(random)),
                   Level<Depth>(level(random)), Level<Depth>(level(random)));
    ApplyHeatBlur<Depth>(in.view(), out.view(), heat.data());
    // Integer depths truncate the result: at most one level below the exact average.
    const double tolerance = Depth::kIntegerChannels ? 1.0 : 1e-6;
    for (int k = 0; k < 4; ++k) {
        std::vector<double> channel(static_cast<std::size_t>(w * h));
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j)
                channel[static_cast<std::size_t>(i * w + j)] = in.at(j, i)[k];
        const std::vector<double> expected = ReferenceBlur(channel, heat, w, h);
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j) {
                const double e = expected[static_cast<std::size_t>(i * w + j)];
                ASSERT_NEAR(out.at(j, i)[k], e, tolerance) << k << " at " << j << ", " << i;
                if (Depth::kIntegerChannels) {
                    // Truncation only lowers a value, so an integer result may not lie above the
                    // exact average beyond rounding noise.
                    ASSERT_LE(out.at(j, i)[k], e + 0.01);
                }
            }
        }
    }
    // Only channel 1 of the corner is held to within 5% of full scale of its input.
    EXPECT_NEAR(out.at(0, 0)[1], in.at(0, 0)[1], 0.05 * Depth::kFullScale)
        << "a 1.01 box stays close to the pixel's own value";
}

TEST(HeatBlurTest, NonFiniteFloatChannelsCountAsZero) {
    const int w = 9, h = 7;
    TestImage<DepthFloat> in(w, h), out(w, h);
    in.Fill(1, 0.5f, 0.5f, 0.5f);
    in.Set(4, 3, std::nanf(""), std::numeric_limits<float>::infinity(),
           -std::numeric_limits<float>::infinity(), std::nanf(""));
    // A box of 3 covers a pixel and one neighbour on each side, so two rounds reach two pixels
    // away. (0,0) lies four columns from the bad pixel and keeps 0.5, while the bad pixel's
    // channel 1, +infinity in the input, averages with its 0.5 neighbours to below 0.5.
    std::vector<float> heat(static_cast<std::size_t>(w * h), 3.0f);
    ApplyHeatBlur<DepthFloat>(in.view(), out.view(), heat.data());
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            for (int k = 0; k < 4; ++k)
                ASSERT_TRUE(std::isfinite(out.at(j, i)[k])) << j << ", " << i;
    EXPECT_EQ(out.at(0, 0)[1], 0.5f) << "far from the bad pixel nothing changes";
    EXPECT_LT(out.at(4, 3)[1], 0.5f);
}

}  // namespace

}  // namespace quivera
