// The noise field against a straightforward double-precision reference of the published
// improved-noise algorithm, and the field's shaping, weights and warp.
#include "effect/render/noise/noise_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "effect/render/core/bilinear_taps.h"
#include "effect/render/core/pixel_traits.h"
#include "effect/render/render_haze.h"
#include "tests/render/test_image.h"
#include "tests/support/reference_noise.h"

namespace quivera {

namespace {

// Float rounding of one octave stays well below this; any wrong hash, gradient or
// weight shows up as errors of 0.01 and more.
constexpr double kOctaveTolerance = 4e-6;

// The sort and compare confirm that the reference table holds each of 0..255 once. The two exact
// values pin the reference's result at two points, so the later comparisons rest on a checked
// reference.
TEST(NoiseReferenceTest, MatchesThePublishedValues) {
    std::vector<int> sorted(std::begin(reference::kPermutation), std::end(reference::kPermutation));
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> identity(256);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(sorted, identity) << "a permutation of 0..255";
    EXPECT_DOUBLE_EQ(reference::Noise(3.14, 42, 7), 0.13691995878400012);
    EXPECT_DOUBLE_EQ(reference::Noise(-4.20, 10, 6), 0.14208000000000043);
}

// 200000 random points over ±600 in the plane and ±40 in time. The ASSERT stops at the first point
// beyond the tolerance and prints it.
TEST(ImprovedNoiseTest, MatchesTheReferenceWithinFloatRounding) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> plane(-600.0f, 600.0f);
    std::uniform_real_distribution<float> time(-40.0f, 40.0f);
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const float x = plane(random), y = plane(random), z = time(random);
        const double error = std::fabs(ImprovedNoise3(x, y, z) - reference::Noise(x, y, z));
        worst = std::max(worst, error);
        ASSERT_LE(error, kOctaveTolerance) << x << ", " << y << ", " << z;
    }
    // Far from the origin the lattice wraps every 256 cells.
    for (float x : {1e6f + 0.375f, -1e6f - 0.625f, 123456.5f, -98765.25f})
        EXPECT_NEAR(ImprovedNoise3(x, 0.3f, 0.7f), reference::Noise(x, 0.3f, 0.7f),
                    kOctaveTolerance)
            << x;
}

// The test expects exactly 0 at every integer point of the lattice, with y fixed at 17. A
// non-finite coordinate in any one axis must also give 0.
TEST(ImprovedNoiseTest, IsZeroOnTheLatticeAndWhereACoordinateIsNotFinite) {
    for (int x = -3; x <= 3; ++x)
        for (int z = -2; z <= 2; ++z) EXPECT_EQ(ImprovedNoise3(x * 1.0f, 17.0f, z * 1.0f), 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ImprovedNoise3(inf, 0.5f, 0.5f), 0.0f);
    EXPECT_EQ(ImprovedNoise3(0.5f, std::nanf(""), 0.5f), 0.0f);
    EXPECT_EQ(ImprovedNoise3(0.5f, 0.5f, -inf), 0.0f);
}

// Each octave count is compared with the double reference at twice the one-octave tolerance. Zero
// or negative counts must give exactly 0.
TEST(FractalNoiseTest, SumsOctavesAtDoublingFrequencyAndHalvingAmplitude) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    for (int octaves : {1, 2, 3, 10}) {
        for (int i = 0; i < 20000; ++i) {
            const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
            ASSERT_NEAR(FractalNoise(x, y, z, octaves), reference::Fractal(x, y, z, octaves),
                        2 * kOctaveTolerance)
                << octaves << " octaves at " << x << ", " << y << ", " << z;
        }
    }
    EXPECT_EQ(FractalNoise(0.3f, 0.4f, 0.5f, 0), 0.0f);
    EXPECT_EQ(FractalNoise(0.3f, 0.4f, 0.5f, -4), 0.0f);
}

// ---- the field -----------------------------------------------------------------------

RenderSettings FieldSettings() {
    // Turns overrideAlpha off so the input's alpha does not weigh the field; tests that need the
    // weighting turn it back on.
    RenderSettings s = DefaultSettings();
    s.overrideAlpha = false;
    return s;
}

std::vector<float> Field(const RenderSettings& s, std::int32_t width, std::int32_t height,
                         float time = 0, float divisor = 1, const ImageView& input = {},
                         const ImageView& mask = {}) {
    // Builds the field from the same frame values the renderer derives, passing the mask view for
    // both mask arguments. The buffer is copied out so fields compare as vectors.
    const FrameBuffer<float> field = BuildNoiseField<DepthFloat>(
        DeriveNoiseFrameValues(s, divisor, time), s, input, mask, mask, width, height);
    return std::vector<float>(field.data(), field.data() + field.size());
}

TEST(NoiseFieldTest, NoisePatternShowsTheReferenceNoise) {
    // One octave, exponent 1, no wind, no stretch: red is (n + 1) / 2 of the noise at
    // ((column - offset x) / scale, (row - offset y) / scale, speed x time).
    RenderSettings s = FieldSettings();
    // In the values checked here, gammaExponent is 1.5 × noiseGamma (2 gives 3), so 2/3 gives the
    // exponent 1 and the shaping leaves the noise as it is.
    s.renderMode = kRenderNoisePattern;
    s.noiseComplexity = 1;
    s.noiseGamma = 2.0f / 3.0f;
    s.windSpeed = 0;
    s.noiseScale = 37;
    s.noiseOffsetX = 5.5f;
    s.noiseOffsetY = -3.25f;
    s.noiseSpeed = 0.75f;
    const float time = 2.5f;
    TestImage<DepthFloat> input(64, 48), output(64, 48);
    input.Fill(1, 0.2f, 0.4f, 0.6f);
    FrameContext frame;
    frame.input = input.view();
    frame.output = output.view();
    // Four bytes per channel matches the float depth of the images.
    frame.bytes_per_channel = 4;
    RenderHaze<DepthFloat>(frame, s, ImageView{}, time);
    for (std::int32_t i = 0; i < 48; ++i) {
        for (std::int32_t j = 0; j < 64; ++j) {
            // Offset y is -3.25, so the row term is (i + 3.25) / 37. Time enters as speed × time =
            // 0.75 × 2.5 = 1.875.
            const double n = reference::Noise((j - 5.5) / 37, (i + 3.25) / 37, 0.75 * 2.5);
            const float* p = output.at(j, i);
            ASSERT_NEAR(p[1], (n + 1) / 2, 1e-5) << j << ", " << i;
            ASSERT_EQ(p[2], p[1]);
            ASSERT_EQ(p[3], p[1]);
            // Channel 0 is alpha and stays at the input's 1. Channels 1 to 3 all carry the same
            // grey.
            ASSERT_EQ(p[0], 1.0f);
        }
    }
}

TEST(NoiseFieldTest, DerivedValues) {
    struct Case {
        float aspect, expectedK;
    };
    // For aspect 0 and above, the factor runs 1 + 9 × aspect: 0 gives 1, 0.5 gives 5.5 and 1 gives
    // 10. An aspect of -1 gives 0.1.
    for (const Case c : {Case{-1, 0.1f}, Case{0, 1}, Case{1, 10}, Case{0.5f, 5.5f}}) {
        RenderSettings s = FieldSettings();
        s.noiseAspectRatio = c.aspect;
        EXPECT_NEAR(DeriveNoiseFrameValues(s, 1, 0).aspectFactor, c.expectedK, 1e-6) << c.aspect;
    }
    RenderSettings s = FieldSettings();
    s.noiseGamma = 2;
    s.noiseSpeed = 0.5f;
    s.windSpeed = 2;
    s.noiseComplexity = 7;
    const NoiseFrameValues v = DeriveNoiseFrameValues(s, 2, 3);
    EXPECT_EQ(v.cellSize, 50.0f) << "half resolution halves the cell";
    // noiseGamma 2 gives exponent 3. The time coordinate is speed 0.5 × time 3 = 1.5.
    EXPECT_EQ(v.gammaExponent, 3.0f);
    EXPECT_EQ(v.timeCoordinate, 1.5f);
    EXPECT_EQ(v.octaves, 7);
    // Wind direction 0 drifts toward growing rows: 2.5 units per second per unit speed.
    EXPECT_NEAR(v.windX, 0.0f, 1e-5);
    // 2.5 per second × wind speed 2 × 3 seconds = 15, all on the y axis.
    EXPECT_FLOAT_EQ(v.windY, 15.0f);
}

TEST(NoiseFieldTest, StillWithoutSpeedAndWindAndDriftingWithTheWind) {
    RenderSettings s = FieldSettings();
    s.noiseSpeed = 0;
    s.windSpeed = 0;
    // The two full vectors compare exactly: with no speed and no wind, time has no effect.
    EXPECT_EQ(Field(s, 40, 30, 0.0f), Field(s, 40, 30, 7.0f));

    // 0.5 noise units per second at a cell of 20 pixels: after one second the pattern has
    // moved up by 10 rows.
    s.windSpeed = 0.2f;
    s.noiseScale = 20;
    const std::vector<float> before = Field(s, 40, 30, 0.0f);
    const std::vector<float> after = Field(s, 40, 30, 1.0f);
    // The last ten rows of after have no partner in before, so the loop stops where i + 10 would
    // leave the 30 rows.
    for (std::int32_t i = 0; i + 10 < 30; ++i)
        for (std::int32_t j = 0; j < 40; ++j)
            ASSERT_NEAR(after[i * 40 + j], before[(i + 10) * 40 + j], 1e-5) << j << ", " << i;
}

TEST(NoiseFieldTest, HalfResolutionKeepsThePatternsSizeRelativeToTheImage) {
    RenderSettings s = FieldSettings();
    s.windSpeed = 0;
    const std::vector<float> full = Field(s, 64, 48);
    const std::vector<float> half = Field(s, 32, 24, 0, 2);
    // Exact equality: pixel (j, i) at half resolution must sample the same noise coordinates as
    // (2j, 2i) at full resolution, since the cell halves with the image.
    for (std::int32_t i = 0; i < 24; ++i)
        for (std::int32_t j = 0; j < 32; ++j) ASSERT_EQ(half[i * 32 + j], full[2 * i * 64 + 2 * j]);
}

TEST(NoiseFieldTest, GammaZeroMakesTheFieldOneEverywhere) {
    RenderSettings s = FieldSettings();
    s.noiseGamma = 0;
    // An exponent of 0 turns every noise value into 1; later tests use this to isolate the
    // weights.
    for (float value : Field(s, 33, 21, 1.25f)) ASSERT_EQ(value, 1.0f);
}

TEST(NoiseFieldTest, OverrideAlphaWeighsTheNoiseByTheInputsAlpha) {
    RenderSettings s = FieldSettings();
    s.noiseGamma = 0;  // noise 1 everywhere before the weights
    s.overrideAlpha = true;
    // 16 x 8 input for a 20 x 10 output: beyond its extent the input repeats its edge.
    TestImage<DepthFloat> input(16, 8);
    for (std::int32_t i = 0; i < 8; ++i)
        for (std::int32_t j = 0; j < 16; ++j) input.Set(j, i, j < 8 ? 0.0f : 0.25f, 1, 1, 1);
    const std::vector<float> field = Field(s, 20, 10, 0, 1, input.view());
    for (std::int32_t i = 0; i < 10; ++i) {
        for (std::int32_t j = 0; j < 20; ++j)
            ASSERT_EQ(field[i * 20 + j], j < 8 ? 0.0f : 0.25f) << j << ", " << i;
    }
    // An input without pixels has alpha 0 everywhere.
    for (float value : Field(s, 20, 10, 0, 1, ImageView{})) ASSERT_EQ(value, 0.0f);
}

TEST(MaskWeightTest, PerModeAndDepth) {
    const Depth8::Channel c8[] = {200, 10, 20, 30};  // luminance 18.596
    const Depth16::Channel opaque16[] = {32768, 32768, 32768, 32768};
    const float cf[] = {0.25f, 0.1f, 0.2f, 0.3f};
    const float bright[] = {1, 2, 2, 2};
    struct Case {
        std::uint8_t mode;
        float w8, w16, wf, wBright;
    };
    // Integer depths truncate weights: 8-bit luminance 18.596 becomes 18, and its inverse is 255 −
    // 18 = 237. Inverted alpha is 255 − 200 = 55. In 16 bits the inversion is 32767 − value, so an
    // alpha of 32768 gives −1. Modes 0 and 9 are no mask mode and give full weight: 255, 32767 or
    // 1. The float luminance of 2, 2, 2 is capped at 1, so its inverse is 0.
    const Case cases[] = {
        {kMaskAlpha, 200, 32768, 0.25f, 1},
        {kMaskLuminance, 18, 32767, 0.7152f * 0.2f + 0.2126f * 0.1f + 0.0722f * 0.3f, 1},
        {kMaskAlphaInverted, 55, -1, 0.75f, 0},
        {kMaskLuminanceInverted, 237, 0, 1 - (0.7152f * 0.2f + 0.2126f * 0.1f + 0.0722f * 0.3f), 0},
        {0, 255, 32767, 1, 1},
        {9, 255, 32767, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskWeight<Depth8>(c8, c.mode), c.w8) << int(c.mode);
        EXPECT_EQ(MaskWeight<Depth16>(opaque16, c.mode), c.w16) << int(c.mode);
        EXPECT_FLOAT_EQ(MaskWeight<DepthFloat>(cf, c.mode), c.wf) << int(c.mode);
        EXPECT_EQ(MaskWeight<DepthFloat>(bright, c.mode), c.wBright) << int(c.mode);
    }
}

TEST(NoiseFieldTest, MaskWeighsTheNoiseAndIsTransparentBlackOutsideItsExtent) {
    RenderSettings s = FieldSettings();
    s.noiseGamma = 0;
    // Unlike the input, the mask does not repeat its edge. Field pixels past its 6 × 4 extent
    // count as transparent black: weight 0, or 1 once inverted.
    TestImage<DepthFloat> mask(6, 4);  // for a 10 x 8 field
    mask.Fill(1, 1, 1, 1);
    // A zero hole at (1,1) inside an otherwise white, opaque mask.
    mask.Set(1, 1, 0, 0, 0, 0);
    struct Case {
        std::uint8_t mode;
        float inside, hole, outside;
    };
    const Case cases[] = {
        {kMaskAlpha, 1, 0, 0},
        {kMaskLuminance, 1, 0, 0},
        {kMaskAlphaInverted, 0, 1, 1},
        {kMaskLuminanceInverted, 0, 1, 1},
    };
    for (const Case& c : cases) {
        s.maskMode = c.mode;
        const std::vector<float> field = Field(s, 10, 8, 0, 1, ImageView{}, mask.view());
        EXPECT_EQ(field[0 * 10 + 0], c.inside) << int(c.mode);
        EXPECT_EQ(field[1 * 10 + 1], c.hole) << int(c.mode);
        // (7,2) lies right of the mask's 6 columns, and (2,6) lies below its 4 rows.
        EXPECT_EQ(field[2 * 10 + 7], c.outside) << int(c.mode);
        EXPECT_EQ(field[6 * 10 + 2], c.outside) << int(c.mode);
        // Without mask pixels the mode has no effect.
        for (float value : Field(s, 10, 8)) ASSERT_EQ(value, 1.0f) << int(c.mode);
    }
}

TEST(NoiseFieldTest, SixteenBitOpaqueMaskInAlphaInvertedFlipsTheNoiseSlightly) {
    RenderSettings s = FieldSettings();
    s.noiseGamma = 0;
    s.maskMode = kMaskAlphaInverted;
    TestImage<Depth16> mask(4, 4);
    mask.Fill(32768, 0, 0, 0);
    const FrameBuffer<float> field = BuildNoiseField<Depth16>(
        DeriveNoiseFrameValues(s, 1, 0), s, ImageView{}, mask.view(), mask.view(), 4, 4);
    // Noise 1 times the inverted 16-bit alpha, 32767 − 32768 = −1, scaled by 1/32767, gives
    // −3.05185094e-05 at every pixel.
    for (std::size_t k = 0; k < field.size(); ++k) ASSERT_FLOAT_EQ(field[k], -3.05185094e-05f);
}

TEST(BilinearTapsTest, EdgesRepeatAndPositionsLeftOfColumnZeroBlendColumnsZeroAndOne) {
    struct Case {
        float x;
        std::int32_t c0, c1;
        float ax;
    };
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // Between -1 and 0 the taps are columns 0 and 1 with ax = x + 1, so -0.25 gives 0.75. Below -1
    // both taps clamp to 0, so -1.5 gives 0, 0 and 0.5. At the right edge column 9 repeats. Huge
    // and infinite x land on an edge with ax 0, and NaN lands on column 0.
    const Case cases[] = {
        {2.25f, 2, 3, 0.25f}, {-0.25f, 0, 1, 0.75f}, {-1.0f, 0, 1, 0.0f}, {-1.5f, 0, 0, 0.5f},
        {8.5f, 8, 9, 0.5f},   {9.5f, 9, 9, 0.5f},    {1e30f, 9, 9, 0.0f}, {-1e30f, 0, 0, 0.0f},
        {inf, 9, 9, 0.0f},    {nan, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        // The same coordinate goes on both axes of a 10 × 10 grid, so the row tap must match the
        // column tap.
        const BilinearTaps t = MakeBilinearTaps(c.x, c.x, 10, 10);
        EXPECT_EQ(t.c0, c.c0) << c.x;
        EXPECT_EQ(t.c1, c.c1) << c.x;
        EXPECT_EQ(t.r0, c.c0) << c.x;
        EXPECT_EQ(t.ax, c.ax) << c.x;
    }
}

// The warp from its description, in double: the unit normal of (r - l, dn - up, -2)
// with neighbours outside the field counting 0, then a bilinear read of the unwarped
// field at the pixel moved by k times the normal's x and y.
std::vector<double> ReferenceWarp(const std::vector<float>& f, int w, int h, double k) {
    auto at = [&](int j, int i) -> double {
        return j < 0 || i < 0 || j >= w || i >= h ? 0.0 : f[i * w + j];
    };
    // Unlike the slope, the bilinear read clamps to the edge pixel instead of reading 0.
    auto clamped = [&](int j, int i) {
        return double{f[std::clamp(i, 0, h - 1) * w + std::clamp(j, 0, w - 1)]};
    };
    std::vector<double> out(f.size());
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const double nx = at(j + 1, i) - at(j - 1, i), ny = at(j, i + 1) - at(j, i - 1);
            // The +4 is the square of the normal's z component, -2. On a flat patch nx = ny = 0
            // and the pixel stays put; the shift never exceeds |k|.
            const double length = std::sqrt(nx * nx + ny * ny + 4);
            const double sx = j + k * nx / length, sy = i + k * ny / length;
            const double fx = std::floor(sx), fy = std::floor(sy);
            // static_cast truncates toward zero, so fx = -1 gives c0 = 0 with ax = sx + 1, the
            // same column 0 and 1 pair MakeBilinearTaps uses left of column 0. fx = -2 gives -1,
            // which the clamp turns into 0.
            const int c0 = static_cast<int>(fx + 0.5), r0 = static_cast<int>(fy + 0.5);
            const double ax = sx - fx, ay = sy - fy;
            out[i * w + j] = ((1 - ax) * clamped(c0, r0) + ax * clamped(c0 + 1, r0)) * (1 - ay) +
                             ((1 - ax) * clamped(c0, r0 + 1) + ax * clamped(c0 + 1, r0 + 1)) * ay;
        }
    }
    return out;
}

TEST(NoiseFieldTest, SmokeAndIncendiaryWarpTheFieldAlongItsSlope) {
    struct Case {
        std::uint8_t pattern;
        double cellsOfWarp;
    };
    for (const Case c : {Case{kPatternSmoke, -2}, Case{kPatternIncendiary, -10}}) {
        RenderSettings s = FieldSettings();
        s.noiseScale = 12;
        s.noiseComplexity = 2;
        const std::vector<float> fire = Field(s, 48, 40, 0.5f);
        s.noisePattern = c.pattern;
        const std::vector<float> warped = Field(s, 48, 40, 0.5f);
        // The warp distance in pixels is cells times the scale of 12: -24 for smoke and -120 for
        // incendiary. It is applied to the field built with the default pattern.
        const std::vector<double> expected = ReferenceWarp(fire, 48, 40, c.cellsOfWarp * 12);
        double moved = 0;
        for (std::size_t k = 0; k < warped.size(); ++k) {
            ASSERT_NEAR(warped[k], expected[k], 1e-4) << int(c.pattern) << " at " << k;
            moved = std::max(moved, std::fabs(warped[k] - double{fire[k]}));
        }
        // Keeps the test from passing on two matching fields with no warp at all: somewhere a
        // value must move by more than 0.05.
        EXPECT_GT(moved, 0.05) << "the warp changes the field";
    }
}

}  // namespace

}  // namespace quivera
