// The vector kernels of every level this machine runs (SSE2, AVX2, AVX-512) against the
// scalar reference they stand in for: the same bits, on random inputs and on the edges
// (NaN, infinities, huge and negative coordinates, lattice points, values on both sides
// of every special case).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "effect/render/core/det_math.h"
#include "effect/render/core/frame_buffer.h"
#include "effect/render/displacement/displacement.h"
#include "effect/render/heat_blur/heat_blur.h"
#include "effect/render/noise/noise_field.h"
#include "effect/render/noise/noise_field_kernels.h"
#include "effect/render/render_haze.h"
#include "effect/render/schedule/band_scheduler.h"
#include "effect/render/simd/det_math_sse2.h"
#include "effect/render/simd/simd_level.h"
#include "tests/render/test_image.h"

namespace quivera {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The vector levels this machine runs.
std::vector<SimdLevel> VectorLevels() {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : kSimdLevels)
        if (level != SimdLevel::kScalar && UsableSimdLevel(level) == level) levels.push_back(level);
    return levels;
}

// Where two different NaNs meet in the heat-map smoothing (a heat map never holds one in
// a frame), neither IEEE 754 nor C++ says whose sign and payload the result carries;
// every other value must have the same bits.
bool SameValue(float a, float b) {
    return SameBits(a, b) || (std::isnan(a) && std::isnan(b));
}

bool SameValues(const float* a, const float* b, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        if (!SameValue(a[k], b[k])) return false;
    return true;
}

// The pixels of two images of one depth and size: the same bytes, NaNs included.
template <class Depth>
bool SamePixels(const TestImage<Depth>& a, const TestImage<Depth>& b) {
    return a.PixelBytes() == b.PixelBytes();
}

// Values on and beside every boundary the kernels branch on.
std::vector<float> EdgeValues() {
    std::vector<float> v = {
        0.0f,        -0.0f,   1.0f,   -1.0f,      0.5f,       -0.5f,         255.0f,
        256.0f,      -256.0f, 257.5f, 8388607.5f, 8388608.0f, -8388608.0f,   -8388609.0f,
        16777216.0f, 1e9f,    -1e9f,  3e38f,      -3e38f,     1e-30f,        -1e-30f,
        1e-45f,      kInf,    -kInf,  kNaN,       -kNaN,      2147483648.0f, -2147483648.0f};
    for (float base : {1.0f, 0.5f, 8388608.0f}) {
        v.push_back(std::nextafter(base, 0.0f));
        v.push_back(std::nextafter(base, kInf));
    }
    return v;
}

// Random coordinates: most in the range the renderer meets, some anywhere.
float RandomCoordinate(std::mt19937& random) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<float> near(-600.0f, 600.0f);
    std::uniform_int_distribution<std::uint32_t> bits;
    switch (kind(random)) {
        case 0: {
            const std::uint32_t b = bits(random);
            float f;
            std::memcpy(&f, &b, sizeof f);
            return f;
        }
        case 1:
            return std::floor(near(random));  // a lattice plane
        default:
            return near(random);
    }
}

using PowKernel = void (*)(const float*, const float*, float*, std::int32_t);

PowKernel PowOf(SimdLevel level) {
    switch (level) {
        case SimdLevel::kAvx512:
            return &noise_avx512::Pow;
        case SimdLevel::kAvx2:
            return &noise_avx2::Pow;
        default:
            return &noise_sse2::Pow;
    }
}

TEST(VectorKernelsTest, PowMatchesTheScalarPowBitForBit) {
    const std::vector<float> edges = EdgeValues();
    std::vector<float> x, y;
    for (float a : edges)
        for (float b : edges) {
            x.push_back(a);
            y.push_back(b);
        }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> base(0.0f, 1.0f), exponent(0.0f, 7.5f),
        wide(-100.0f, 100.0f);
    for (int i = 0; i < 200000; ++i) {
        x.push_back(base(random));
        y.push_back(exponent(random));
    }
    for (int i = 0; i < 100000; ++i) {
        x.push_back(RandomCoordinate(random));
        y.push_back(wide(random));
    }
    for (SimdLevel level : VectorLevels()) {
        std::vector<float> out(x.size());
        PowOf(level)(x.data(), y.data(), out.data(), static_cast<std::int32_t>(x.size()));
        for (std::size_t k = 0; k < x.size(); ++k)
            ASSERT_TRUE(SameBits(out[k], DetPow(x[k], y[k])))
                << SimdLevelName(level) << ": " << x[k] << " ^ " << y[k] << ": " << out[k]
                << " against " << DetPow(x[k], y[k]);
    }
}

TEST(VectorKernelsTest, FloorMatchesTheScalarFloorBitForBit) {
    std::vector<float> values = EdgeValues();
    std::mt19937 random(8);
    for (int i = 0; i < 200000; ++i) values.push_back(RandomCoordinate(random));
    values.resize((values.size() + 3) / 4 * 4, 0.25f);
    for (std::size_t k = 0; k < values.size(); k += 4) {
        alignas(16) float out[4];
        _mm_store_ps(out, det_math_sse2::Floor(_mm_loadu_ps(&values[k])));
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_TRUE(SameBits(out[lane], DetFloor(values[k + lane]))) << values[k + lane];
    }
}

// Noise fields over a table of frames whose noise-space coordinates reach every edge:
// lattice planes, huge offsets and times (cells wrapped past 2^23, coordinates that become
// infinite octave by octave), NaN and infinite wind, tiny and huge cells, odd widths.
TEST(VectorKernelsTest, NoiseFieldsMatchTheScalarFieldBitForBit) {
    struct Case {
        float offsetX, offsetY, scale, aspect, time, speed, wind, direction, gamma;
        std::int32_t octaves;
    };
    const Case cases[] = {
        {0, 0, 100, 0, 1.5f, 1, 1, 0, 1, 3},
        {-3.5f, 2.25f, 9, -0.4f, 2.25f, 0.7f, 1.7f, 0.6f, 1.3f, 4},
        {1e7f, -1e7f, 37, 1, 0.5f, 3, 0, 0, 0.2f, 10},
        {-2e9f, 5e8f, 3, 0.5f, 1e6f, 1e3f, 1e4f, 2, 4, 20},
        {12345.25f, 0.5f, 1, -1, 0, 0, 0, 0, 0, 1},
        {0.5f, 0.5f, 1e-30f, 0, 1, 1, 1, 1, 2, 3},
        {0, 0, 64, 0, 1, kInf, 1, 0, 1, 3},
        {0, 0, 64, 0, 1, 1, kNaN, 0, 1, 3},
        {kInf, 0, 64, 0, 1, 1, 1, 0, 1, 2},
        {0, 0, 50, 0.3f, 1, 1, 1, 0, -1.5f, 3},
        {0, 0, 50, 0.3f, 1, 1, 1, 0, 1, 0},
        {0, 0, 50, 0.3f, 1, 1, 1, 0, 1, 70},
        {256, -256, 1, 0, 8388608, 1, 0, 0, 1, 30},
    };
    struct Size {
        std::int32_t width, height;
    };
    for (const Case& c : cases) {
        RenderSettings s = DefaultSettings();
        s.noiseOffsetX = c.offsetX;
        s.noiseOffsetY = c.offsetY;
        s.noiseScale = 1;
        s.noiseAspectRatio = c.aspect;
        s.noiseSpeed = c.speed;
        s.windSpeed = c.wind;
        s.windDirection = c.direction;
        s.noiseGamma = c.gamma;
        s.noiseComplexity = c.octaves;
        s.overrideAlpha = false;
        // The cell size S may be any float: set it through the downsample divisor.
        const float divisor = 1.0f / c.scale;
        NoiseFrameValues values = DeriveNoiseFrameValues(s, divisor, c.time);
        for (const Size size : {Size{1, 1}, Size{17, 5}, Size{70, 9}}) {
            const FrameBuffer<float> reference =
                BuildNoiseField<DepthFloat>(values, s, ImageView{}, ImageView{}, ImageView{},
                                            size.width, size.height, SimdLevel::kScalar);
            for (SimdLevel level : VectorLevels()) {
                const FrameBuffer<float> field =
                    BuildNoiseField<DepthFloat>(values, s, ImageView{}, ImageView{}, ImageView{},
                                                size.width, size.height, level);
                for (std::size_t k = 0; k < field.size(); ++k)
                    ASSERT_TRUE(SameBits(field[k], reference[k]))
                        << SimdLevelName(level) << ", offset " << c.offsetX << ", scale " << c.scale
                        << ", " << c.octaves << " octaves, pixel " << k << ": " << field[k]
                        << " against " << reference[k];
            }
        }
    }
}

// ---- whole passes and frames ------------------------------------------------------------

// Channels from the whole range, and for float also NaN, infinities and values outside
// 0..1, which the passes must carry through without any difference.
template <class Depth>
void FillWild(TestImage<Depth>& image, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    const float specials[] = {kNaN, kInf, -kInf, -0.5f, 7.0f, 1e30f};
    std::uniform_int_distribution<int> pick(0, 40);
    for (std::int32_t i = 0; i < image.height(); ++i)
        for (std::int32_t j = 0; j < image.width(); ++j)
            for (int k = 0; k < 4; ++k) {
                const int special = pick(random);
                image.at(j, i)[k] = !Depth::kIntegerChannels && special < 6
                                        ? static_cast<typename Depth::Channel>(specials[special])
                                        : Depth::Truncate(level(random) * Depth::kFullScale);
            }
}

// A heat map with every kind of value the blur and the smoothing may meet.
std::vector<float> WildHeat(std::int32_t width, std::int32_t height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> blur(0.0f, 40.0f);
    const float specials[] = {kNaN,  kInf, -kInf, 1.0f, std::nextafter(1.0f, 2.0f),
                              -3.0f, 1e9f, 3e38f, 0.0f};
    std::uniform_int_distribution<int> pick(0, 30);
    std::vector<float> heat(static_cast<std::size_t>(width) * height);
    for (float& h : heat) {
        const int special = pick(random);
        h = special < 9 ? specials[special] : blur(random);
    }
    return heat;
}

template <class Depth>
class VectorPassTest : public testing::Test {};
using Depths = testing::Types<Depth8, Depth16, DepthFloat>;
TYPED_TEST_SUITE(VectorPassTest, Depths);

struct Size {
    std::int32_t width, height;
};
// Widths below, at and beside the vector width, and sizes smaller than a blur box.
constexpr Size kSizes[] = {{1, 1}, {3, 2}, {4, 5}, {7, 3}, {37, 23}, {64, 9}};

TYPED_TEST(VectorPassTest, HeatBlurAndSmoothingMatchTheScalarKernels) {
    using Depth = TypeParam;
    for (const Size size : kSizes) {
        TestImage<Depth> displaced(size.width, size.height, 8);
        FillWild(displaced, 3);
        const std::vector<float> heat = WildHeat(size.width, size.height, 4);
        TestImage<Depth> scalar(size.width, size.height, 8);
        ApplyHeatBlur<Depth>(displaced.view(), scalar.view(), heat.data(), SimdLevel::kScalar);
        for (SimdLevel level : VectorLevels()) {
            TestImage<Depth> vector(size.width, size.height, 8);
            ApplyHeatBlur<Depth>(displaced.view(), vector.view(), heat.data(), level);
            ASSERT_TRUE(SamePixels(scalar, vector))
                << SimdLevelName(level) << ", " << size.width << " x " << size.height;
            ASSERT_TRUE(vector.PaddingIntact());
        }
        for (float softness : {1.0f, 2.5f, 5.0f, 20.0f, 1e9f}) {
            std::vector<float> smoothedScalar(heat.size());
            SmoothHeatMap(heat.data(), smoothedScalar.data(), size.width, size.height, softness,
                          SimdLevel::kScalar);
            for (SimdLevel level : VectorLevels()) {
                std::vector<float> smoothedVector(heat.size());
                SmoothHeatMap(heat.data(), smoothedVector.data(), size.width, size.height, softness,
                              level);
                ASSERT_TRUE(SameValues(smoothedScalar.data(), smoothedVector.data(), heat.size()))
                    << SimdLevelName(level) << ", " << size.width << " x " << size.height
                    << ", softness " << softness;
            }
        }
    }
}

// Heat values up to `widest`, with the specials that blur nothing (NaN, -inf, 1) and the
// smallest that blurs.
std::vector<float> BoundedHeat(std::int32_t width, std::int32_t height, unsigned seed,
                               float widest) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> blur(0.0f, widest);
    const float specials[] = {kNaN, -kInf, 1.0f, std::nextafter(1.0f, 2.0f), 0.0f};
    std::uniform_int_distribution<int> pick(0, 40);
    std::vector<float> heat(static_cast<std::size_t>(width) * height);
    for (float& h : heat) {
        const int special = pick(random);
        h = special < 5 ? specials[special] : blur(random);
    }
    return heat;
}

// Frames large enough for the vector blur to split them: into blocks of rows (one per
// worker) whose boxes reach into their neighbours, tiles of columns, rings of table rows
// that wrap around, and strips that carry the tables down to each block.
TYPED_TEST(VectorPassTest, HeatBlurMatchesTheScalarKernelInBlocksTilesAndRings) {
    using Depth = TypeParam;
    struct Case {
        std::int32_t width, height, workers;
        float widest;  // 0: WildHeat's infinities and huge values
    };
    const Case cases[] = {
        {700, 150, 2, 40.0f},  // two tiles, two blocks, the ring wraps
        {700, 150, 5, 40.0f},  // blocks thinner than the boxes' reach
        {1500, 40, 3, 90.0f},  // three tiles, a ring as tall as the frame
        {300, 70, 2, 0.0f},    // boxes larger than the frame
        {300, 70, 1, 12.0f},   // one block, no strips
    };
    for (const Case& c : cases) {
        SetProcessWorkerCount(c.workers);
        TestImage<Depth> displaced(c.width, c.height, 8);
        FillWild(displaced, 11);
        const std::vector<float> heat = c.widest > 0 ? BoundedHeat(c.width, c.height, 12, c.widest)
                                                     : WildHeat(c.width, c.height, 12);
        TestImage<Depth> scalar(c.width, c.height, 8);
        ApplyHeatBlur<Depth>(displaced.view(), scalar.view(), heat.data(), SimdLevel::kScalar);
        for (SimdLevel level : VectorLevels()) {
            TestImage<Depth> vector(c.width, c.height, 8);
            ApplyHeatBlur<Depth>(displaced.view(), vector.view(), heat.data(), level);
            EXPECT_TRUE(SamePixels(scalar, vector))
                << SimdLevelName(level) << ", " << c.width << " x " << c.height << ", " << c.workers
                << " workers, widest " << c.widest;
            EXPECT_TRUE(vector.PaddingIntact());
        }
    }
    SetProcessWorkerCount(0);
}

TYPED_TEST(VectorPassTest, DisplacementMatchesTheScalarKernels) {
    using Depth = TypeParam;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.2f, 1.2f);
    const float specials[] = {kNaN, kInf, -kInf, 1.0f, -1.0f, 0.0f, -0.0f, 3e38f};
    std::uniform_int_distribution<int> pick(0, 20);
    for (const Size size : kSizes) {
        // Rows three channels longer than their pixels: at 8 bits a row starts at any byte,
        // which the gathering samplers must follow.
        TestImage<Depth> input(size.width + 3, size.height + 1, 3 * Depth::kBytesPerChannel);
        FillWild(input, 6);
        std::vector<float> field(static_cast<std::size_t>(size.width) * size.height);
        for (float& v : field) {
            const int special = pick(random);
            v = special < 8 ? specials[special] : noise(random);
        }
        struct Case {
            bool displace, negate, pattern, opaque;
            float scale;
        };
        const Case cases[] = {{true, false, false, false, 10.0f}, {true, true, false, true, 2.5f},
                              {true, false, false, true, 1e9f},   {true, false, true, false, 4.0f},
                              {false, false, false, true, 0.0f},  {false, true, true, false, 0.0f}};
        for (const Case c : cases) {
            DisplacementValues values;
            values.displace = c.displace;
            values.negateNoise = c.negate;
            values.noisePattern = c.pattern;
            values.overrideAlpha = c.opaque;
            values.displacementScale = c.scale;
            values.heatBias = 0.3f;
            values.scaledHeatAmount = 17.0f;
            for (const ImageView source : {input.view(), ImageView{}}) {
                TestImage<Depth> scalar(size.width, size.height, 4);
                std::vector<float> heatScalar(field.size());
                RunDisplacementPass<Depth>(source, field.data(), scalar.view(), heatScalar.data(),
                                           values, SimdLevel::kScalar);
                for (SimdLevel level : VectorLevels()) {
                    TestImage<Depth> vector(size.width, size.height, 4);
                    std::vector<float> heatVector(field.size());
                    RunDisplacementPass<Depth>(source, field.data(), vector.view(),
                                               heatVector.data(), values, level);
                    ASSERT_TRUE(SamePixels(scalar, vector))
                        << SimdLevelName(level) << ", " << size.width << " x " << size.height
                        << ", scale " << c.scale;
                    ASSERT_TRUE(SameValues(heatScalar.data(), heatVector.data(), field.size()));
                    ASSERT_TRUE(vector.PaddingIntact());
                }
            }
        }
    }
}

// Whole frames through every pass, for every pattern and render mode, with masks, the
// layer's alpha, odd sizes, offsets far out and a re-laid-out input.
TYPED_TEST(VectorPassTest, FramesMatchTheScalarKernels) {
    using Depth = TypeParam;
    struct Case {
        std::uint8_t pattern, renderMode, maskMode;
        float offset, gamma, aspect;
        bool clipBounds;
    };
    const Case cases[] = {
        {kPatternFire, kRenderAll, kMaskAlpha, 0.0f, 1.0f, 0.0f, true},
        {kPatternSmoke, kRenderAll, kMaskLuminance, -3.5f, 1.3f, -0.4f, false},
        {kPatternIncendiary, kRenderAll, kMaskLuminanceInverted, 1e7f, 0.2f, 1.0f, true},
        {kPatternFire, kRenderHeat, kMaskAlphaInverted, -2e9f, 4.0f, 0.5f, false},
        {kPatternSmoke, kRenderDisplacement, kMaskAlpha, 12345.25f, 0.0f, -1.0f, true},
        {kPatternIncendiary, kRenderNoisePattern, kMaskLuminance, 0.5f, 2.0f, 0.3f, false},
    };
    for (const Case& c : cases) {
        RenderSettings s = DefaultSettings();
        s.noisePattern = c.pattern;
        s.renderMode = c.renderMode;
        s.maskMode = c.maskMode;
        s.noiseOffsetX = c.offset;
        s.noiseOffsetY = -c.offset;
        s.noiseGamma = c.gamma;
        s.noiseAspectRatio = c.aspect;
        s.clipBounds = c.clipBounds;
        s.noiseScale = 9;
        s.noiseComplexity = 4;
        s.heatBias = 0.1f;
        s.heatAmount = 12;
        s.heatSoftness = 2;
        s.distortionAmount = 6;
        for (const Size size : {Size{29, 19}, Size{3, 4}}) {
            TestImage<Depth> input(size.width, size.height), mask(size.width + 2, size.height);
            FillWild(input, 7);
            FillWild(mask, 8);
            auto render = [&](SimdLevel level) {
                TestImage<Depth> output(size.width + 4, size.height + 2);
                FrameContext frame;
                frame.input = input.view();
                frame.output = output.view();
                frame.output_origin_x = -2;
                frame.output_origin_y = -1;
                frame.bytes_per_channel = Depth::kBytesPerChannel;
                RenderHaze<Depth>(frame, s, mask.view(), 2.25f, level);
                return output.PixelBytes();
            };
            const std::vector<unsigned char> scalar = render(SimdLevel::kScalar);
            for (SimdLevel level : VectorLevels())
                ASSERT_EQ(render(level), scalar)
                    << SimdLevelName(level) << ", pattern " << int(c.pattern) << ", mode "
                    << int(c.renderMode) << ", " << size.width << " x " << size.height;
        }
    }
}

}  // namespace

}  // namespace quivera
