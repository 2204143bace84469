// One frame through RenderHaze: render modes, gates, displacement, re-layout, masks and
// the images that bad or unusual input produces.
#include "effect/render/render_haze.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "effect/render/core/pixel_traits.h"
#include "effect/render/schedule/band_scheduler.h"
#include "effect/render/simd/simd_level.h"
#include "tests/render/test_image.h"

namespace quivera {

namespace {

// A frame's views plus what RenderHaze takes besides RenderSettings: divisor 1 is full resolution,
// origin 0, 0 puts the layer's top-left on the output's, and the mask defaults to an empty view.
struct Frame {
    Frame(const ImageView& in, const ImageView& out, const ImageView& m = ImageView{})
        : input(in), output(out), mask(m) {}
    ImageView input;
    ImageView output;
    ImageView mask;
    // One divisor serves both axes; Render copies it into the x and y downsample divisors.
    float divisor = 1;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    float time = 0.5f;
};

// Copies a Frame into a FrameContext and returns RenderHaze's result; without a level argument it
// renders at ProcessSimdLevel.
template <class Depth>
bool Render(const Frame& f, const RenderSettings& s, SimdLevel level = ProcessSimdLevel()) {
    FrameContext frame;
    frame.input = f.input;
    frame.output = f.output;
    frame.downsample_x_divisor = f.divisor;
    frame.downsample_y_divisor = f.divisor;
    frame.output_origin_x = f.originX;
    frame.output_origin_y = f.originY;
    frame.bytes_per_channel = Depth::kBytesPerChannel;
    return RenderHaze<Depth>(frame, s, f.mask, f.time, level);
}

// Seeded mt19937, so two images of one size filled with the same seed hold the same pixels, which
// PaddedRowsKeepTheirPadding relies on.
template <class Depth>
void FillRandom(TestImage<Depth>& image, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> level(0.0, 1.0);
    for (std::int32_t i = 0; i < image.height(); ++i)
        for (std::int32_t j = 0; j < image.width(); ++j)
            for (int k = 0; k < 4; ++k)
                image.at(j, i)[k] = Depth::Truncate(level(random) * Depth::kFullScale);
}

// The noise is 1 everywhere when the gamma exponent is 0: every pixel moves by exactly D.
RenderSettings FlatNoise(std::uint8_t renderMode) {
    // overrideAlpha is off so alpha passes through and the shift tests can compare all four
    // channels, alpha included.
    RenderSettings s = DefaultSettings();
    s.noiseGamma = 0;
    s.overrideAlpha = false;
    s.renderMode = renderMode;
    return s;
}

template <class Depth>
class RenderHazeTest : public testing::Test {};
using Depths = testing::Types<Depth8, Depth16, DepthFloat>;
TYPED_TEST_SUITE(RenderHazeTest, Depths);

// In noise-pattern mode the noise n shows as gray (n + 1) / 2 of full scale: n = 1 gives 255, n =
// -1 gives 0, and n = 0 gives 127.5, which comes out as 127.
TEST(RenderHazeNoisePatternTest, GrayLevelsAtEightBits) {
    struct Case {
        const char* name;
        float gamma;
        std::uint8_t inputAlpha;
        bool overrideAlpha;
        std::uint8_t gray;
    };
    const Case cases[] = {
        {"noise 1 (exponent 0)", 0, 255, false, 255},
        {"noise -1 (a huge exponent)", 1e6f, 255, false, 0},
        {"noise 0 (transparent input weighs it out)", 1, 0, true, 127},
    };
    // Each case renders a uniform 20x12 input, so every output pixel must carry the same gray in
    // all three colour channels.
    for (const Case& c : cases) {
        TestImage<Depth8> input(20, 12), output(20, 12);
        input.Fill(c.inputAlpha, 9, 9, 9);
        RenderSettings s = DefaultSettings();
        s.renderMode = kRenderNoisePattern;
        s.noiseGamma = c.gamma;
        s.noiseComplexity = 1;
        s.overrideAlpha = c.overrideAlpha;
        Render<Depth8>({input.view(), output.view()}, s);
        for (std::int32_t i = 0; i < 12; ++i) {
            for (std::int32_t j = 0; j < 20; ++j) {
                const std::uint8_t* p = output.at(j, i);
                ASSERT_EQ(p[0], 255) << c.name << ": alpha is opaque even without override";
                ASSERT_EQ(p[1], c.gray) << c.name;
                ASSERT_EQ(p[2], c.gray) << c.name;
                ASSERT_EQ(p[3], c.gray) << c.name;
            }
        }
    }
}

// Default settings override alpha, and at 16 bits the opaque value written is 32767 in every
// render mode, even over an input pixel whose alpha is 32768.
TEST(RenderHazeOverrideAlphaTest, OpaqueIs32767AtSixteenBits) {
    for (std::uint8_t mode : {kRenderAll, kRenderDisplacement, kRenderHeat, kRenderNoisePattern}) {
        TestImage<Depth16> input(16, 9), output(16, 9);
        FillRandom(input, 4);
        // Channels run alpha, red, green, blue, so this pixel's alpha is one above 32767.
        input.Set(3, 3, 32768, 1, 2, 3);
        RenderSettings s = DefaultSettings();
        s.renderMode = mode;
        Render<Depth16>({input.view(), output.view()}, s);
        for (std::int32_t i = 0; i < 9; ++i)
            for (std::int32_t j = 0; j < 16; ++j) ASSERT_EQ(output.at(j, i)[0], 32767) << int(mode);
    }
}

// Output pixel (j, i) is input pixel (j + shift, i + shift), clamped into the input.
template <class Depth>
void ExpectShifted(const TestImage<Depth>& input, const TestImage<Depth>& output, int shift,
                   int margin, const char* what) {
    // The margin drops that many rows and columns at each edge; the clamp is the edge rule, so
    // with shift 3 in a 23-wide image column 21 reads input column 22.
    for (std::int32_t i = margin; i < output.height() - margin; ++i) {
        for (std::int32_t j = margin; j < output.width() - margin; ++j) {
            const std::int32_t sj = std::clamp(j + shift, 0, input.width() - 1);
            const std::int32_t si = std::clamp(i + shift, 0, input.height() - 1);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(output.at(j, i)[k], input.at(sj, si)[k])
                    << what << " at " << j << ", " << i;
        }
    }
}

// With flat noise the shift is the distortion over the divisor, in pixels: 6 at divisor 2 gives 3,
// 40 at divisor 8 gives 5, and smoke moves the other way, so 8 at divisor 4 gives -2.
TYPED_TEST(RenderHazeTest, DisplacesByExactlyNPixelsFireAgainstSmoke) {
    using Depth = TypeParam;
    struct Case {
        std::uint8_t pattern;
        float divisor, distortion;
        int shift;
    };
    // Smoke's warp leaves its field exactly 1 only off the border (the slope there sees
    // the zero outside the field), so its border pixels are left out.
    const Case cases[] = {
        {kPatternFire, 1, 3, 3},       {kPatternFire, 1, 7, 7},       {kPatternSmoke, 1, 3, -3},
        {kPatternIncendiary, 1, 2, 2}, {kPatternFire, 2, 6, 3},       {kPatternSmoke, 4, 8, -2},
        {kPatternFire, 8, 40, 5},      {kPatternFire, 1, 1000, 1000},
    };
    // Distortion 1000 at divisor 1 reaches past the 23x17 input, so every output pixel must clamp
    // to input pixel (22, 16).
    for (const Case& c : cases) {
        TestImage<Depth> input(23, 17), output(23, 17);
        FillRandom(input, 5);
        RenderSettings s = FlatNoise(kRenderDisplacement);
        s.noisePattern = c.pattern;
        s.distortionAmount = c.distortion;
        Frame f{input.view(), output.view()};
        f.divisor = c.divisor;
        Render<Depth>(f, s);
        // Only fire is checked up to the border; smoke and incendiary skip one pixel at each edge.
        ExpectShifted(input, output, c.shift, c.pattern == kPatternFire ? 0 : 1, "shift");
    }
}

// Half resolution with doubled amounts, 5 and 14, must match full resolution with 2.5 and 7 byte
// for byte.
TYPED_TEST(RenderHazeTest, ResolutionScalesDisplacementAndHeat) {
    using Depth = TypeParam;
    // With a flat noise the pattern's scale plays no part: distortion and heat amount
    // given at full resolution act at half their size in a half-resolution frame.
    TestImage<Depth> input(31, 19), half(31, 19), full(31, 19);
    FillRandom(input, 6);
    RenderSettings s = FlatNoise(kRenderAll);
    s.distortionAmount = 2.5f;
    s.heatAmount = 7;
    s.heatBias = 0.25f;
    Render<Depth>({input.view(), full.view()}, s);
    s.distortionAmount = 5;
    s.heatAmount = 14;
    Frame f{input.view(), half.view()};
    f.divisor = 2;
    Render<Depth>(f, s);
    EXPECT_EQ(half.PixelBytes(), full.PixelBytes());
    // The effect must really change the input, or the equality above would prove nothing.
    EXPECT_NE(full.PixelBytes(), input.PixelBytes());
}

// Distortion 0 leaves displacement an identity, so any byte that differs from the input comes from
// the heat stage; the cases expect it in All and Heat modes only, with bias below 1 and a nonzero
// amount.
TYPED_TEST(RenderHazeTest, HeatStageRunsOnlyThroughItsGate) {
    using Depth = TypeParam;
    TestImage<Depth> input(21, 15);
    FillRandom(input, 7);
    struct Case {
        const char* name;
        std::uint8_t mode;
        float bias, amount;
        bool blurred;
    };
    // Distortion 0: without the heat stage the input comes out unmoved.
    const Case cases[] = {
        {"All", kRenderAll, 0.5f, 20, true},
        {"Heat", kRenderHeat, 0.5f, 20, true},
        {"bias 1", kRenderAll, 1.0f, 20, false},
        {"amount 0", kRenderAll, 0.5f, 0, false},
        {"Displacement", kRenderDisplacement, 0.5f, 20, false},
    };
    for (const Case& c : cases) {
        TestImage<Depth> output(21, 15);
        RenderSettings s = FlatNoise(c.mode);
        s.distortionAmount = 0;
        s.heatBias = c.bias;
        s.heatAmount = c.amount;
        Render<Depth>({input.view(), output.view()}, s);
        EXPECT_EQ(output.PixelBytes() != input.PixelBytes(), c.blurred) << c.name;
    }
    // Heat mode ignores the distortion: the same as All without it.
    TestImage<Depth> heat(21, 15), all(21, 15);
    // Heat mode with distortion 9 must equal All mode with distortion 0, so Heat skips
    // displacement entirely.
    RenderSettings s = FlatNoise(kRenderHeat);
    s.distortionAmount = 9;
    Render<Depth>({input.view(), heat.view()}, s);
    s.renderMode = kRenderAll;
    s.distortionAmount = 0;
    Render<Depth>({input.view(), all.view()}, s);
    EXPECT_EQ(heat.PixelBytes(), all.PixelBytes());
}

// The layer lands where the output's origin puts it, whether the host grew the output
// evenly (our own pre-render: the layer centred) or asked for any other region.
TYPED_TEST(RenderHazeTest, ClipBoundsOffPlacesTheLayerByTheOutputOrigin) {
    using Depth = TypeParam;
    // The output is m pixels larger on every side; origin (-m, -m) centres the layer in it.
    const int m = 4;
    struct Case {
        std::int32_t originX, originY;
    };
    // Besides the centred origin: uneven, zero and one-sided origins.
    const Case cases[] = {{-m, -m}, {-2, -5}, {0, 0}, {-8, -1}, {-1, -8}};
    TestImage<Depth> input(13, 9);
    FillRandom(input, 8);
    RenderSettings s = FlatNoise(kRenderDisplacement);
    s.clipBounds = false;
    s.distortionAmount = 0;
    for (const Case c : cases) {
        TestImage<Depth> output(13 + 2 * m, 9 + 2 * m);
        Frame f{input.view(), output.view()};
        f.originX = c.originX;
        f.originY = c.originY;
        Render<Depth>(f, s);
        for (std::int32_t i = 0; i < output.height(); ++i) {
            for (std::int32_t j = 0; j < output.width(); ++j) {
                // Output pixel (j, i) shows layer pixel (j + originX, i + originY) and is zero in
                // every channel outside the layer: with origin (-2, -5), output (2, 5) shows input
                // (0, 0).
                const std::int32_t sj = j + c.originX, si = i + c.originY;
                const bool inside = sj >= 0 && sj < 13 && si >= 0 && si < 9;
                for (int k = 0; k < 4; ++k) {
                    const auto expected = inside ? input.at(sj, si)[k] : typename Depth::Channel{};
                    ASSERT_EQ(output.at(j, i)[k], expected)
                        << j << ", " << i << " with origin " << c.originX << ", " << c.originY;
                }
            }
        }
    }

    // The frame starts with the input view as output; its output is set to moved before it
    // renders.
    Frame f{input.view(), input.view()};
    f.originX = -m;
    f.originY = -m;

    // Moved by 2 pixels the layer's edge pulls the transparent border in.
    TestImage<Depth> moved(13 + 2 * m, 9 + 2 * m);
    // Distortion 2 with flat noise shifts by 2, so output (j, i) reads layer (j + 2 - m, i + 2 -
    // m), and reads past the layer's edge fetch the transparent border rather than a repeated edge
    // pixel.
    s.distortionAmount = 2;
    f.output = moved.view();
    Render<Depth>(f, s);
    for (std::int32_t i = 0; i < moved.height(); ++i) {
        for (std::int32_t j = 0; j < moved.width(); ++j) {
            const std::int32_t sj = j + 2 - m, si = i + 2 - m;
            const bool inside = sj >= 0 && sj < 13 && si >= 0 && si < 9;
            // Only channel 1 is compared here.
            const auto expected = inside ? input.at(sj, si)[1] : typename Depth::Channel{};
            ASSERT_EQ(moved.at(j, i)[1], expected) << j << ", " << i;
        }
    }
}

TYPED_TEST(RenderHazeTest, ClipBoundsOffCopiesFromTheOriginIntoASmallerOutput) {
    using Depth = TypeParam;
    TestImage<Depth> input(12, 10), output(8, 12);  // narrower but taller: origin copy
    FillRandom(input, 9);
    RenderSettings s = FlatNoise(kRenderDisplacement);
    s.clipBounds = false;
    s.distortionAmount = 0;
    Frame f{input.view(), output.view()};
    f.originX = 6;
    f.originY = -1;
    Render<Depth>(f, s);
    for (std::int32_t i = 0; i < 12; ++i) {
        for (std::int32_t j = 0; j < 8; ++j) {
            // With origin (6, -1), output columns 0 to 5 show input columns 6 to 11 while columns
            // 6 and 7 fall past it; output row 0 lies above the input and row 11 below it, so all
            // of those are zero.
            const std::int32_t sj = j + 6, si = i - 1;
            const bool inside = sj < 12 && si >= 0 && si < 10;
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(output.at(j, i)[k],
                          inside ? input.at(sj, si)[k] : typename Depth::Channel{})
                    << j << ", " << i;
        }
    }
}

// The gray is read from channel 1; each case's rectangle is given in output pixels, so clip-off
// cases include the origin's shift.
TEST(RenderHazeMaskTest, ModesAndExtents) {
    // Noise 1 everywhere, shown as gray: 255 where the mask lets it through, 127 where it
    // weighs it to 0.
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool clipBounds;
        std::int32_t maskWidth, maskHeight;
        std::uint8_t a, r, g, b;
        std::int32_t originX, originY;
        // The rectangle (output pixels) where the mask's pixel lands; 255 inside, the
        // `outside` gray elsewhere.
        std::int32_t left, top, right, bottom;
        std::uint8_t inside, outside;
    };
    // "centred, clip off" puts a 6x4 mask at (16 - 6) / 2 = 5 and (10 - 4) / 2 = 3, covering
    // columns 5 to 10 and rows 3 to 6; "origin copy" maps output (j, i) to mask (j + 12, i - 2),
    // so the 20x5 mask covers columns 0 to 7 and rows 2 to 6.
    const Case cases[] = {
        {"opaque alpha", kMaskAlpha, true, 16, 10, 255, 0, 0, 0, 0, 0, 0, 0, 16, 10, 255, 255},
        {"clear alpha", kMaskAlpha, true, 16, 10, 0, 0, 0, 0, 0, 0, 0, 0, 16, 10, 127, 127},
        {"white luminance", kMaskLuminance, true, 16, 10, 0, 255, 255, 255, 0, 0, 0, 0, 16, 10, 255,
         255},
        {"opaque alpha inverted", kMaskAlphaInverted, true, 16, 10, 255, 0, 0, 0, 0, 0, 0, 0, 16,
         10, 127, 127},
        {"black luminance inverted", kMaskLuminanceInverted, true, 16, 10, 255, 0, 0, 0, 0, 0, 0, 0,
         16, 10, 255, 255},
        {"smaller mask", kMaskAlpha, true, 6, 4, 255, 0, 0, 0, 0, 0, 0, 0, 6, 4, 255, 127},
        {"smaller mask inverted", kMaskAlphaInverted, true, 6, 4, 0, 0, 0, 0, 0, 0, 0, 0, 16, 10,
         255, 255},
        {"larger mask", kMaskAlpha, true, 40, 30, 255, 0, 0, 0, 0, 0, 0, 0, 16, 10, 255, 255},
        {"centred, clip off", kMaskAlpha, false, 6, 4, 255, 0, 0, 0, 0, 0, 5, 3, 11, 7, 255, 127},
        {"origin copy, clip off", kMaskAlpha, false, 20, 5, 255, 0, 0, 0, 12, -2, 0, 2, 8, 7, 255,
         127},
        {"zero-width mask", kMaskAlpha, true, 0, 4, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 127},
        {"zero-width mask, clip off", kMaskAlpha, false, 0, 4, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255,
         127},
    };
    // Outside a smaller mask the weight is that of a clear pixel: 127 for plain alpha, 255 once
    // inverted; a zero-width mask leaves every pixel outside.
    for (const Case& c : cases) {
        TestImage<Depth8> input(16, 10), output(16, 10), mask(c.maskWidth, c.maskHeight);
        input.Fill(255, 50, 60, 70);
        mask.Fill(c.a, c.r, c.g, c.b);
        RenderSettings s = FlatNoise(kRenderNoisePattern);
        s.maskMode = c.mode;
        s.clipBounds = c.clipBounds;
        Frame f{input.view(), output.view(), mask.view()};
        f.originX = c.originX;
        f.originY = c.originY;
        Render<Depth8>(f, s);
        for (std::int32_t i = 0; i < 10; ++i) {
            for (std::int32_t j = 0; j < 16; ++j) {
                // right and bottom are exclusive, so an empty rectangle sends every pixel to the
                // outside value.
                const bool in = j >= c.left && j < c.right && i >= c.top && i < c.bottom;
                ASSERT_EQ(output.at(j, i)[1], in ? c.inside : c.outside)
                    << c.name << " at " << j << ", " << i;
            }
        }
    }
}

TYPED_TEST(RenderHazeTest, InputSmallerThanTheOutputRepeatsItsEdgePixels) {
    using Depth = TypeParam;
    // A 7x5 input in a 12x9 output: output (11, 8) must repeat input (6, 4), its last column and
    // row.
    TestImage<Depth> input(7, 5), output(12, 9);
    FillRandom(input, 10);
    RenderSettings s = FlatNoise(kRenderDisplacement);
    s.distortionAmount = 0;
    Render<Depth>({input.view(), output.view()}, s);
    ExpectShifted(input, output, 0, 0, "edge rule");
}

// Three unusable inputs: an empty view, a float image claiming another channel width, and rows one
// channel shorter than their pixels. The output starts opaque and overrideAlpha is off, so even
// alpha must turn 0.
TYPED_TEST(RenderHazeTest, MissingOrUnusableInputRendersTransparentBlack) {
    using Depth = TypeParam;
    TestImage<DepthFloat> other(8, 8);
    other.Fill(1, 1, 1, 1);
    ImageView wrongDepth = other.view();
    wrongDepth.bytes_per_channel = Depth::kBytesPerChannel == 1 ? 2 : 1;
    TestImage<Depth> opaque(8, 8);
    opaque.Fill(Depth::Truncate(Depth::kFullScale), 1, 1, 1);
    ImageView shortRows = opaque.view();
    shortRows.row_bytes -= static_cast<std::int32_t>(sizeof(typename Depth::Channel));
    // Each unusable input is tried with clipping both on and off.
    for (const ImageView& input : {ImageView{}, wrongDepth, shortRows}) {
        for (bool clipBounds : {true, false}) {
            TestImage<Depth> output(8, 6);
            output.Fill(Depth::Truncate(Depth::kFullScale), 1, 1, 1);
            RenderSettings s = DefaultSettings();
            s.overrideAlpha = false;
            s.clipBounds = clipBounds;
            Render<Depth>({input, output.view()}, s);
            for (unsigned char byte : output.PixelBytes()) ASSERT_EQ(byte, 0);
        }
    }
}

// Each view is unusable in one way (zero or negative size, no pixels, 3 bytes a channel, or 4
// bytes a row for 6 pixels), and the canvas must keep its bytes in both modes.
TYPED_TEST(RenderHazeTest, UnusableOutputIsLeftAlone) {
    using Depth = TypeParam;
    TestImage<Depth> input(6, 6), canvas(6, 6);
    FillRandom(input, 11);
    FillRandom(canvas, 12);
    const std::vector<unsigned char> before = canvas.PixelBytes();
    // Copies the canvas view and changes it through the given lambda, so each output differs from
    // a usable view in one field only.
    auto with = [&](auto change) {
        ImageView v = canvas.view();
        change(v);
        return v;
    };
    const ImageView outputs[] = {
        with([](ImageView& v) { v.width = 0; }),
        with([](ImageView& v) { v.height = 0; }),
        with([](ImageView& v) { v.width = -3; }),
        with([](ImageView& v) { v.pixels = nullptr; }),
        with([](ImageView& v) { v.bytes_per_channel = 3; }),
        with([](ImageView& v) { v.row_bytes = 4; }),
    };
    for (const ImageView& output : outputs) {
        for (std::uint8_t mode : {kRenderAll, kRenderNoisePattern}) {
            RenderSettings s = DefaultSettings();
            s.renderMode = mode;
            s.clipBounds = false;
            Render<Depth>({input.view(), output}, s);
            ASSERT_EQ(canvas.PixelBytes(), before);
        }
    }
}

// An output whose buffers the renderer could not count in this address space (a view
// claiming 2^31 rows of 2^31 bytes over a few real pixels): the frame is refused before
// anything is allocated or written, without an exception. (A float view that large still
// counts in a 64-bit process, at four times the bytes per pixel.)
template <class Depth>
void ExpectTooLargeToCountIsRefusedUntouched() {
    TestImage<Depth> input(6, 6), canvas(6, 6);
    FillRandom(input, 13);
    FillRandom(canvas, 14);
    const std::vector<unsigned char> before = canvas.PixelBytes();
    ImageView huge = canvas.view();
    huge.row_bytes = 0x7FFFFFF0;
    // The width is the row's pixel count at this depth, so each row is used in full; with the
    // largest int height the product is what FrameFitsAddressSpace must reject, while the pointer
    // still reaches only the 6x6 canvas.
    huge.width = static_cast<std::int32_t>(huge.row_bytes / BytesPerPixel<Depth>());
    huge.height = 0x7FFFFFFF;
    FrameContext frame;
    frame.output = huge;
    // FrameFitsAddressSpace is checked directly, on the huge view and on the real one, before
    // RenderHaze sees either.
    EXPECT_FALSE(FrameFitsAddressSpace(frame));
    frame.output = canvas.view();
    EXPECT_TRUE(FrameFitsAddressSpace(frame));
    for (std::uint8_t mode : {kRenderAll, kRenderNoisePattern}) {
        RenderSettings s = DefaultSettings();
        s.renderMode = mode;
        s.clipBounds = false;
        // Starts true, so the check below sees false only from Render's return, never from a throw
        // skipping the assignment.
        bool rendered = true;
        EXPECT_NO_THROW(rendered = Render<Depth>({input.view(), huge}, s));
        EXPECT_FALSE(rendered);
        ASSERT_EQ(canvas.PixelBytes(), before);
    }
}

TEST(RenderHazeRefusalTest, OutputTooLargeToCountIsRefusedUntouched) {
    ExpectTooLargeToCountIsRefusedUntouched<Depth8>();
    ExpectTooLargeToCountIsRefusedUntouched<Depth16>();
}

TYPED_TEST(RenderHazeTest, PaddedRowsKeepTheirPadding) {
    using Depth = TypeParam;
    TestImage<Depth> plainIn(17, 11), plainOut(17, 11);
    // The third argument pads each row; equal seeds give the padded images the plain ones' pixels,
    // and PixelBytes leaves padding out, so the outputs compare directly.
    TestImage<Depth> paddedIn(17, 11, 24), paddedOut(17, 11, 40), mask(17, 11, 8);
    FillRandom(plainIn, 13);
    FillRandom(paddedIn, 13);
    FillRandom(mask, 14);
    for (std::uint8_t mode : {kRenderAll, kRenderDisplacement, kRenderHeat, kRenderNoisePattern}) {
        for (bool clipBounds : {true, false}) {
            RenderSettings s = DefaultSettings();
            s.renderMode = mode;
            s.clipBounds = clipBounds;
            Render<Depth>({plainIn.view(), plainOut.view(), mask.view()}, s);
            Render<Depth>({paddedIn.view(), paddedOut.view(), mask.view()}, s);
            // Padding must be untouched after each render, in every mode, with clipping on and
            // off.
            EXPECT_TRUE(paddedOut.PaddingIntact()) << int(mode);
            EXPECT_EQ(paddedOut.PixelBytes(), plainOut.PixelBytes()) << int(mode);
        }
    }
}

TYPED_TEST(RenderHazeTest, OnePixelLayerWithFullDistortionKeepsItsPixel) {
    using Depth = TypeParam;
    // Under the edge rule every tap of a 1x1 input clamps onto its one pixel, so distortion and
    // heat of 100 with bias 0 must return it unchanged for every mode and pattern.
    TestImage<Depth> input(1, 1);
    FillRandom(input, 15);
    for (std::uint8_t mode : {kRenderAll, kRenderDisplacement, kRenderHeat}) {
        for (std::uint8_t pattern : {kPatternFire, kPatternSmoke, kPatternIncendiary}) {
            TestImage<Depth> output(1, 1);
            RenderSettings s = DefaultSettings();
            // overrideAlpha is off so alpha is compared too.
            s.overrideAlpha = false;
            s.distortionAmount = 100;
            s.heatAmount = 100;
            s.heatBias = 0;
            s.renderMode = mode;
            s.noisePattern = pattern;
            Render<Depth>({input.view(), output.view()}, s);
            EXPECT_EQ(output.PixelBytes(), input.PixelBytes()) << int(mode) << " " << int(pattern);
        }
    }
}

TEST(RenderHazeFloatTest, NonFinitePixelsStayWhereTheyAreAndNeverReachAnIndex) {
    // Two pixels get NaN and infinities in different channels; the rest of dirty matches clean,
    // both filled from seed 16.
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    TestImage<DepthFloat> clean(24, 18), dirty(24, 18);
    FillRandom(clean, 16);
    FillRandom(dirty, 16);
    dirty.Set(5, 5, nan, nan, inf, -inf);
    dirty.Set(18, 12, 0.5f, inf, nan, 0.25f);

    // Displacement alone: only outputs whose taps reach a bad pixel differ.
    RenderSettings s = DefaultSettings();
    s.overrideAlpha = false;
    s.renderMode = kRenderDisplacement;
    s.distortionAmount = 3;
    TestImage<DepthFloat> fromClean(24, 18), fromDirty(24, 18);
    Render<DepthFloat>({clean.view(), fromClean.view()}, s);
    Render<DepthFloat>({dirty.view(), fromDirty.view()}, s);
    for (std::int32_t i = 0; i < 18; ++i) {
        for (std::int32_t j = 0; j < 24; ++j) {
            // A 9x9 window around each bad pixel may differ; everything else must match exactly.
            const bool near = (std::abs(j - 5) <= 4 && std::abs(i - 5) <= 4) ||
                              (std::abs(j - 18) <= 4 && std::abs(i - 12) <= 4);
            if (near) continue;
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(fromDirty.at(j, i)[k], fromClean.at(j, i)[k]) << j << ", " << i;
        }
    }

    // The full effect with alpha weighting: NaN alpha gives noise 0 there, and the heat
    // blur leaves every channel finite.
    s = DefaultSettings();
    s.heatBias = 0;
    TestImage<DepthFloat> all(24, 18);
    Render<DepthFloat>({dirty.view(), all.view()}, s);
    for (std::int32_t i = 0; i < 18; ++i) {
        for (std::int32_t j = 0; j < 24; ++j) {
            // Default settings override alpha, so alpha must be exactly 1.0 even where the input's
            // was NaN.
            ASSERT_EQ(all.at(j, i)[0], 1.0f);
            for (int k = 1; k < 4; ++k)
                ASSERT_TRUE(std::isfinite(all.at(j, i)[k])) << j << ", " << i;
        }
    }

    // A NaN mask weighs the noise to 0: gray 0.5.
    TestImage<DepthFloat> mask(24, 18), gray(24, 18);
    mask.Fill(1, 1, 1, 1);
    // Only pixel (3, 4) of an otherwise white mask is NaN; in float the gray is (n + 1) / 2, so
    // noise 0 shows as 0.5 there and noise 1 as 1.0 at its neighbour (4, 4).
    mask.Set(3, 4, nan, nan, nan, nan);
    s = FlatNoise(kRenderNoisePattern);
    s.maskMode = kMaskLuminance;
    Render<DepthFloat>({clean.view(), gray.view(), mask.view()}, s);
    EXPECT_EQ(gray.at(3, 4)[1], 0.5f);
    EXPECT_EQ(gray.at(4, 4)[1], 1.0f);
}

#ifndef _WIN32
// A band that fails (here: throws; the Windows guard also turns an access violation into
// this, see band_scheduler_fault_test.cpp) fails the whole frame, in whichever pass it
// happens, and leaves no pixel that no pass wrote: the output is cleared.
std::atomic<int> gPassesStarted{0};
std::atomic<int> gFaultingPass{0};

// Band 0 marks each pass, so the counter numbers passes from 1, and the && keeps other bands from
// counting; with gFaultingPass 3 the third pass's band 0 throws.
void FailBandZeroOfOnePass(const ThreadWorkData& band) {
    if (band.index == 0 && gPassesStarted.fetch_add(1) + 1 == gFaultingPass.load())
        throw std::runtime_error("injected band fault");
}

TYPED_TEST(RenderHazeTest, AFailedBandInAnyPassFailsTheFrameAndClearsTheOutput) {
    using Depth = TypeParam;
    TestImage<Depth> input(37, 23), mask(31, 19);
    FillRandom(input, 30);
    FillRandom(mask, 31);
    RenderSettings s = DefaultSettings();
    s.noisePattern = kPatternSmoke;  // slope and warp passes
    s.clipBounds = false;            // clearing and re-layout passes
    s.heatBias = 0.1f;
    SetBandHook(&FailBandZeroOfOnePass);
    int failedPasses = 0;
    for (SimdLevel level : {SimdLevel::kScalar, MachineSimdLevel()}) {
        // Each pass number fails in turn until a render starts fewer passes than that number: then
        // no band threw, the frame must have rendered, and this level is done.
        for (int pass = 1;; ++pass) {
            TestImage<Depth> output(41, 27, 8);
            FillRandom(output, 32);  // what the host's buffer held before
            Frame f{input.view(), output.view(), mask.view()};
            f.originX = f.originY = -2;
            gPassesStarted = 0;
            gFaultingPass = pass;
            const bool rendered = Render<Depth>(f, s, level);
            // The hook counts every pass that started, so a count below the target means the
            // faulting pass was never reached.
            if (gPassesStarted.load() < pass) {
                EXPECT_TRUE(rendered) << "no band failed";
                break;
            }
            ++failedPasses;
            EXPECT_FALSE(rendered) << "pass " << pass << " of " << SimdLevelName(level);
            // A fresh image of the same size and padding is the cleared reference the failed
            // output must equal.
            TestImage<Depth> cleared(41, 27, 8);
            EXPECT_EQ(output.PixelBytes(), cleared.PixelBytes()) << "pass " << pass;
            EXPECT_TRUE(output.PaddingIntact());
        }
    }
    SetBandHook(nullptr);
    // At least 16 failed passes across both levels, so the smoke, clip-off frame must run that
    // many passes in all.
    EXPECT_GE(failedPasses, 16);
}
#endif

// Float pixels with NaNs of either sign, infinities and values near the largest float:
// every level writes the same bytes, and every NaN it writes is the one quiet NaN.
TEST(RenderHazeFloatTest, NonFiniteInputGivesTheSameBitsAtEveryLevel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both NaN signs, infinities, values near the float maximum, a subnormal and negative zero,
    // drawn at random into every channel.
    const float wild[] = {nan, -nan, inf, -inf, 3.4e38f, -3.4e38f, 1e-40f, 0.5f, -0.0f};
    TestImage<DepthFloat> input(29, 17);
    std::mt19937 random(40);
    std::uniform_int_distribution<int> pick(0, 8);
    for (std::int32_t i = 0; i < 17; ++i)
        for (std::int32_t j = 0; j < 29; ++j)
            for (int k = 0; k < 4; ++k) input.at(j, i)[k] = wild[pick(random)];
    for (std::uint8_t mode : {kRenderAll, kRenderDisplacement, kRenderHeat}) {
        RenderSettings s = DefaultSettings();
        s.renderMode = mode;
        s.overrideAlpha = false;
        s.heatBias = 0.1f;
        s.distortionAmount = 7;
        std::vector<unsigned char> reference;
        // Levels this machine cannot run are skipped; the first level that runs sets the reference
        // bytes each later level must match.
        for (SimdLevel level : kSimdLevels) {
            if (UsableSimdLevel(level) != level) continue;
            TestImage<DepthFloat> output(29, 17);
            Render<DepthFloat>({input.view(), output.view()}, s, level);
            for (std::int32_t i = 0; i < 17; ++i)
                for (std::int32_t j = 0; j < 29; ++j)
                    for (int k = 0; k < 4; ++k) {
                        const float v = output.at(j, i)[k];
                        std::uint32_t bits;
                        std::memcpy(&bits, &v, sizeof bits);
                        // Only NaN differs from itself; any NaN written must have bits 0x7FC00000,
                        // the positive quiet NaN, whatever NaN sign went in.
                        if (v != v) {
                            ASSERT_EQ(bits, 0x7FC00000u) << j << ", " << i;
                        }
                    }
            if (reference.empty())
                reference = output.PixelBytes();
            else
                EXPECT_EQ(output.PixelBytes(), reference)
                    << "mode " << int(mode) << ", " << SimdLevelName(level);
        }
    }
}

// The same frame must come out byte for byte the same from the native build and both
// Windows builds; each of them runs this test against the same hashes.
std::uint64_t Fnv1a(const std::vector<unsigned char>& bytes) {
    // The 64-bit FNV-1a offset basis and prime; each byte is XORed in, then the hash is
    // multiplied, wrapping modulo 2^64.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

template <class Depth>
std::uint64_t ReferenceFrameHash(std::uint8_t pattern) {
    // Every size differs and the origin is uneven, with a luminance mask and clipping off, so one
    // hash spans displacement, heat, the mask and the layout together.
    TestImage<Depth> input(53, 37), mask(47, 31), output(61, 41);
    FillRandom(input, 17);
    FillRandom(mask, 18);
    RenderSettings s = DefaultSettings();
    s.noisePattern = pattern;
    s.clipBounds = false;
    s.noiseScale = 23;
    s.noiseComplexity = 4;
    s.noiseGamma = 1.3f;
    s.noiseAspectRatio = -0.4f;
    s.noiseOffsetX = 3.5f;
    s.noiseOffsetY = -7.25f;
    s.windSpeed = 1.7f;
    s.windDirection = 0.6f;
    s.maskMode = kMaskLuminance;
    s.distortionAmount = 12;
    s.heatAmount = 30;
    s.heatBias = 0.2f;
    s.heatSoftness = 3;
    Frame f{input.view(), output.view(), mask.view()};
    f.originX = -4;
    f.originY = -2;
    f.time = 1.7f;
    // Renders at ProcessSimdLevel, so each build checks whatever level it runs at against the same
    // table.
    Render<Depth>(f, s);
    return Fnv1a(output.PixelBytes());
}

TEST(RenderHazeDeterminismTest, EveryBuildRendersTheSameBytes) {
    struct Case {
        std::uint8_t pattern;
        std::uint64_t hash8, hash16, hashFloat;
    };
    // Nine hashes, one per pattern and depth; any deliberate change to the rendered bytes needs
    // them recomputed.
    const Case cases[] = {
        {kPatternFire, 2505395503217519327u, 5202415623632311181u, 9837548475001765737u},
        {kPatternSmoke, 12765953399408143783u, 18358629009811258333u, 824924994094829240u},
        {kPatternIncendiary, 10253127957308714884u, 17135973449383805776u, 321965351474468682u},
    };
    // Each depth is checked on its own, so a failure names both depth and pattern.
    for (const Case& c : cases) {
        EXPECT_EQ(ReferenceFrameHash<Depth8>(c.pattern), c.hash8) << int(c.pattern);
        EXPECT_EQ(ReferenceFrameHash<Depth16>(c.pattern), c.hash16) << int(c.pattern);
        EXPECT_EQ(ReferenceFrameHash<DepthFloat>(c.pattern), c.hashFloat) << int(c.pattern);
    }
}

}  // namespace

}  // namespace quivera
