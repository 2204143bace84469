// The vector kernels against the scalar ones they stand in for: the same bits, lane for
// lane, on random inputs and on the edges (NaN, infinities, huge and negative
// coordinates, lattice points, values on both sides of every special case).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "det_math.h"
#include "det_math_sse2.h"
#include "displacement.h"
#include "heat_blur.h"
#include "noise_field.h"
#include "render_haze.h"
#include "test_image.h"

namespace {

#if defined(__SSE2__)

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Where two different NaNs meet (a NaN pixel and the NaN of infinity minus infinity),
// neither IEEE 754 nor C++ says whose sign and payload the result carries, and the
// compiler may swap the operands of an addition in either kernel; every other value must
// have the same bits.
bool SameValue(float a, float b) {
    return SameBits(a, b) || (std::isnan(a) && std::isnan(b));
}

bool SameValues(const float* a, const float* b, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        if (!SameValue(a[k], b[k])) return false;
    return true;
}

// The pixels of two images of one depth and size: the same bytes, but for float NaNs.
template <class Depth>
bool SamePixels(const TestImage<Depth>& a, const TestImage<Depth>& b) {
    const std::vector<unsigned char> x = a.PixelBytes(), y = b.PixelBytes();
    if (Depth::kIntegerChannels) return x == y;
    return x.size() == y.size() &&
           SameValues(reinterpret_cast<const float*>(x.data()),
                      reinterpret_cast<const float*>(y.data()), x.size() / sizeof(float));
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

TEST(VectorKernelsTest, PowMatchesTheScalarPowBitForBit) {
    const std::vector<float> edges = EdgeValues();
    std::vector<std::pair<float, float>> cases;
    for (float x : edges)
        for (float y : edges) cases.emplace_back(x, y);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> base(0.0f, 1.0f), exponent(0.0f, 7.5f),
        wide(-100.0f, 100.0f);
    for (int i = 0; i < 200000; ++i) cases.emplace_back(base(random), exponent(random));
    for (int i = 0; i < 100000; ++i) cases.emplace_back(RandomCoordinate(random), wide(random));
    cases.resize((cases.size() + 3) / 4 * 4, {0.5f, 0.5f});
    for (std::size_t k = 0; k < cases.size(); k += 4) {
        alignas(16) float x[4], y[4], out[4];
        for (int lane = 0; lane < 4; ++lane) {
            x[lane] = cases[k + lane].first;
            y[lane] = cases[k + lane].second;
        }
        _mm_store_ps(out, det_math_sse2::Pow(_mm_load_ps(x), _mm_load_ps(y)));
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_TRUE(SameBits(out[lane], DetPow(x[lane], y[lane])))
                << x[lane] << " ^ " << y[lane] << ": " << out[lane] << " against "
                << DetPow(x[lane], y[lane]);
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

TEST(VectorKernelsTest, FractalNoiseMatchesTheScalarNoiseBitForBit) {
    const std::vector<float> edges = EdgeValues();
    std::mt19937 random(9);
    std::uniform_int_distribution<std::size_t> pick(0, edges.size() - 1);
    std::uniform_int_distribution<int> coin(0, 3);
    for (std::int32_t octaves : {0, 1, 3, 10, 20}) {
        for (int i = 0; i < 40000; ++i) {
            alignas(16) float p[3][4], out[4];
            for (auto& axis : p)
                for (float& c : axis)
                    c = coin(random) == 0 ? edges[pick(random)] : RandomCoordinate(random);
            // Neighbouring lanes often share a cell, as along a row of the field.
            if (coin(random) == 0)
                for (int lane = 1; lane < 4; ++lane) {
                    p[0][lane] = p[0][0] + 0.01f * lane;
                    p[1][lane] = p[1][0];
                    p[2][lane] = p[2][0];
                }
            FractalNoise4(p[0], p[1], p[2], octaves, out);
            for (int lane = 0; lane < 4; ++lane) {
                const float expected = FractalNoise(p[0][lane], p[1][lane], p[2][lane], octaves);
                ASSERT_TRUE(SameBits(out[lane], expected))
                    << octaves << " octaves at " << p[0][lane] << ", " << p[1][lane] << ", "
                    << p[2][lane] << ": " << out[lane] << " against " << expected;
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
        TestImage<Depth> scalar(size.width, size.height, 8), vector(size.width, size.height, 8);
        ApplyHeatBlur<Depth>(displaced.view(), scalar.view(), heat.data(), SimdLevel::kScalar);
        ApplyHeatBlur<Depth>(displaced.view(), vector.view(), heat.data(), SimdLevel::kSse2);
        ASSERT_TRUE(SamePixels(scalar, vector)) << size.width << " x " << size.height;
        ASSERT_TRUE(vector.PaddingIntact());
        for (float softness : {1.0f, 2.5f, 5.0f, 20.0f, 1e9f}) {
            std::vector<float> smoothedScalar(heat.size()), smoothedVector(heat.size());
            SmoothHeatMap(heat.data(), smoothedScalar.data(), size.width, size.height, softness,
                          SimdLevel::kScalar);
            SmoothHeatMap(heat.data(), smoothedVector.data(), size.width, size.height, softness,
                          SimdLevel::kSse2);
            ASSERT_TRUE(SameValues(smoothedScalar.data(), smoothedVector.data(), heat.size()))
                << size.width << " x " << size.height << ", softness " << softness;
        }
    }
}

TYPED_TEST(VectorPassTest, DisplacementMatchesTheScalarKernels) {
    using Depth = TypeParam;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.2f, 1.2f);
    const float specials[] = {kNaN, kInf, -kInf, 1.0f, -1.0f, 0.0f, -0.0f, 3e38f};
    std::uniform_int_distribution<int> pick(0, 20);
    for (const Size size : kSizes) {
        TestImage<Depth> input(size.width + 3, size.height + 1);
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
                TestImage<Depth> vector(size.width, size.height, 4);
                std::vector<float> heatScalar(field.size()), heatVector(field.size());
                RunDisplacementPass<Depth>(source, field.data(), scalar.view(), heatScalar.data(),
                                           values, SimdLevel::kScalar);
                RunDisplacementPass<Depth>(source, field.data(), vector.view(), heatVector.data(),
                                           values, SimdLevel::kSse2);
                ASSERT_TRUE(SamePixels(scalar, vector))
                    << size.width << " x " << size.height << ", scale " << c.scale;
                ASSERT_TRUE(SameValues(heatScalar.data(), heatVector.data(), field.size()));
                ASSERT_TRUE(vector.PaddingIntact());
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
            TestImage<Depth> scalar(size.width + 4, size.height + 2);
            TestImage<Depth> vector(size.width + 4, size.height + 2);
            for (TestImage<Depth>* output : {&scalar, &vector}) {
                FrameContext frame;
                frame.input = input.view();
                frame.output = output->view();
                frame.output_origin_x = -2;
                frame.output_origin_y = -1;
                frame.bytes_per_channel = Depth::kBytesPerChannel;
                RenderHaze<Depth>(frame, s, mask.view(), 2.25f,
                                  output == &scalar ? SimdLevel::kScalar : SimdLevel::kSse2);
            }
            ASSERT_TRUE(SamePixels(scalar, vector))
                << "pattern " << int(c.pattern) << ", mode " << int(c.renderMode) << ", "
                << size.width << " x " << size.height;
        }
    }
}

#endif  // __SSE2__

}  // namespace
