// Frames rendered through PluginMain, as the host renders them: the effect's edge cases,
// and bad input that must still give a defined image (the sanitizers watch every access).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/module_fixture.h"
#include "tests/support/reference_noise.h"

namespace quivera {

namespace {

// Channel values are given in 0..1 and stored in the world's own range (255, 32768, 1.0).
void Put(HostWorld& w, A_long x, A_long y, float a, float r, float g, float b) {
    const float v[4] = {a, r, g, b};
    std::uint8_t* p = w.Row(y) + static_cast<std::size_t>(x) * w.BytesPerPixel();
    for (int c = 0; c < 4; ++c) {
        if (w.BytesPerChannel() == 1) {
            p[c] = static_cast<std::uint8_t>(std::lround(v[c] * 255));
        } else if (w.BytesPerChannel() == 2) {
            const auto s = static_cast<std::uint16_t>(std::lround(v[c] * 32768));
            std::memcpy(p + 2 * c, &s, 2);
        } else {
            std::memcpy(p + 4 * c, &v[c], 4);
        }
    }
}

void Fill(HostWorld& w, float a, float r, float g, float b) {
    for (A_long y = 0; y < w.Height(); ++y)
        for (A_long x = 0; x < w.Width(); ++x) Put(w, x, y, a, r, g, b);
}

// A picture where every pixel differs: red follows x, green y.
void Gradient(HostWorld& w) {
    for (A_long y = 0; y < w.Height(); ++y)
        for (A_long x = 0; x < w.Width(); ++x)
            Put(w, x, y, 1, (x + 1) / 64.0f, (y + 1) / 64.0f, 0.5f);
}

// Channel c (0 alpha .. 3 blue) in the world's own units.
double Get(const HostWorld& w, A_long x, A_long y, int c) {
    const std::uint8_t* p = w.Row(y) + static_cast<std::size_t>(x) * w.BytesPerPixel();
    if (w.BytesPerChannel() == 1) return p[c];
    if (w.BytesPerChannel() == 2) {
        std::uint16_t s;
        std::memcpy(&s, p + 2 * c, 2);
        return s;
    }
    float f;
    std::memcpy(&f, p + 4 * c, 4);
    return f;
}

class RenderTest : public SetUpEffectTest {
protected:
    // Gamma 0 shapes the noise to exactly 1 everywhere: a flat, known field.
    void FlatNoise() { Set("Noise Gamma", "0"); }

    std::unique_ptr<HostWorld> Render(const HostWorld& input, const HostWorld* mask = nullptr,
                                      FrameRequest request = {}) {
        request.input = &input;
        request.mask = mask;
        request.bitDepth = input.BytesPerChannel() * 8;
        if (request.time == 0) request.time = 12;
        FrameResult r = host().RenderFrame(request);
        EXPECT_EQ(r.preRender, PF_Err_NONE);
        EXPECT_EQ(r.render, PF_Err_NONE);
        return std::move(r.output);
    }
};

TEST_F(RenderTest, NoisePatternShowsTheFieldAsGray) {
    FlatNoise();
    Set("Render", "Noise Pattern");
    Set("Override Alpha", "off");
    HostWorld input(24, 16, 1);
    Fill(input, 0.2f, 0.3f, 0.4f, 0.5f);
    // Noise 1: white, opaque even without "Override Alpha".
    auto out = Render(input);
    EXPECT_EQ(Get(*out, 10, 8, 0), 255);
    EXPECT_EQ(Get(*out, 10, 8, 1), 255);
    // Smoke negates the field where it is shown: -1 inside the frame (its warp sees the
    // zero outside the field at the border).
    Set("Noise Pattern", "Smoke");
    out = Render(input);
    EXPECT_EQ(Get(*out, 10, 8, 1), 0);
    // Noise weighed to 0 by a transparent layer: gray 127.
    Set("Noise Pattern", "Fire");
    Set("Override Alpha", "on");
    Fill(input, 0, 0.3f, 0.4f, 0.5f);
    out = Render(input);
    EXPECT_EQ(Get(*out, 10, 8, 1), 127);
    EXPECT_EQ(Get(*out, 10, 8, 0), 255);
}

TEST_F(RenderTest, NoisePatternIsThePublishedImprovedNoise) {
    // One octave, exponent 1.5 x 2/3 = 1, no wind, no stretch: red is (n + 1) / 2 of the
    // reference noise at ((column - offset x) / scale, (row - offset y) / scale, speed x time).
    Set("Render", "Noise Pattern");
    Set("Noise Complexity", "1");
    Set("Noise Gamma", "0.6666666666666666");
    Set("Wind Speed", "0");
    Set("Noise Aspect Ratio", "0");
    Set("Noise Scale", "37");
    Set("Noise Offset", "5.5,-3.25");
    Set("Noise Speed", "0.75");
    HostWorld input(64, 48, 4);
    Fill(input, 1, 0.2f, 0.4f, 0.6f);
    FrameRequest request;
    request.time = 60;  // 2.5 seconds at 24
    request.timeScale = 24;
    auto out = Render(input, nullptr, request);
    double worst = 0;
    for (A_long y = 0; y < 48; ++y) {
        for (A_long x = 0; x < 64; ++x) {
            const double n = reference::Noise((x - 5.5) / 37, (y + 3.25) / 37, 0.75 * 2.5);
            worst = std::max(worst, std::fabs(Get(*out, x, y, 1) - (n + 1) / 2));
            ASSERT_EQ(Get(*out, x, y, 2), Get(*out, x, y, 1));
            ASSERT_EQ(Get(*out, x, y, 0), 1.0);
        }
    }
    EXPECT_LT(worst, 1e-5) << "float rounding only";
}

TEST_F(RenderTest, OverrideAlphaIsOpaqueAt32767In16Bits) {
    Set("Distortion Amount", "0");
    HostWorld input(8, 8, 2);
    Fill(input, 0.25f, 0.5f, 0.5f, 0.5f);
    auto out = Render(input);
    EXPECT_EQ(Get(*out, 3, 3, 0), 32767);
}

TEST_F(RenderTest, SmokeMovesPixelsTheOtherWayFromFire) {
    FlatNoise();
    Set("Render", "Displacement");
    Set("Distortion Amount", "3");
    Set("Override Alpha", "off");
    HostWorld input(40, 40, 4);
    Gradient(input);
    auto fire = Render(input);
    Set("Noise Pattern", "Smoke");
    auto smoke = Render(input);
    for (A_long p : {10, 20, 30}) {
        SCOPED_TRACE(p);
        for (int c = 1; c <= 2; ++c) {
            EXPECT_EQ(Get(*fire, p, p, c), Get(input, p + 3, p + 3, c));
            EXPECT_EQ(Get(*smoke, p, p, c), Get(input, p - 3, p - 3, c));
        }
    }
}

TEST_F(RenderTest, UniformPictureStaysUniformUpToTheEdgesUnderTheHeatBlur) {
    FlatNoise();
    Set("Render", "Heat");
    Set("Heat Amount", "30");
    Set("Heat Bias", "0");
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        HostWorld input(33, 21, bytes);
        Fill(input, 1, 0.6f, 0.4f, 0.2f);
        auto out = Render(input);
        for (int c = 0; c < 4; ++c)
            for (A_long y = 0; y < out->Height(); ++y)
                for (A_long x = 0; x < out->Width(); ++x)
                    ASSERT_EQ(Get(*out, x, y, c), Get(*out, 0, 0, c)) << x << ", " << y;
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(Get(*out, 0, 0, c), Get(input, 0, 0, c), 1.0);
    }
}

TEST_F(RenderTest, HeatStageRunsOnlyThroughItsGate) {
    Set("Distortion Amount", "0");
    Set("Heat Amount", "40");
    Set("Override Alpha", "off");
    HostWorld input(30, 30, 1);
    Gradient(input);
    // Bias 1: no pixel is hot enough; the picture comes out unmoved and sharp.
    Set("Heat Bias", "1");
    auto out = Render(input);
    for (A_long y = 0; y < 30; ++y)
        for (A_long x = 0; x < 30; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_EQ(Get(*out, x, y, c), Get(input, x, y, c));
    // Bias 0 with a flat noise: everything is blurred, so the gradient changes.
    FlatNoise();
    Set("Heat Bias", "0");
    out = Render(input);
    EXPECT_NE(Get(*out, 15, 15, 1), Get(input, 15, 15, 1));
}

TEST_F(RenderTest, MaskModesWeighTheNoise) {
    struct Case {
        const char* mode;
        float a, grey;
        double shown;  // gray of the noise pattern where the mask lies
    };
    const Case cases[] = {
        {"Alpha", 1, 0, 255},     {"Alpha", 0, 0, 127},     {"Alpha Inverted", 1, 0, 127},
        {"Luminance", 1, 1, 255}, {"Luminance", 1, 0, 127}, {"Luminance Inverted", 1, 0, 255},
    };
    FlatNoise();
    Set("Render", "Noise Pattern");
    HostWorld input(16, 12, 1);
    Fill(input, 1, 0.5f, 0.5f, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " alpha " + std::to_string(c.a) + " grey " +
                     std::to_string(c.grey));
        Set("Mask Mode", c.mode);
        HostWorld mask(16, 12, 1);
        Fill(mask, c.a, c.grey, c.grey, c.grey);
        auto out = Render(input, &mask);
        EXPECT_EQ(Get(*out, 8, 6, 1), c.shown);
    }
}

TEST_F(RenderTest, WithoutClipBoundsTheLayerSitsInATransparentBorder) {
    Set("Clip Bounds", "off");
    Set("Distortion Amount", "10");  // grows 15 pixels on every side
    Set("Render", "Heat");           // no displacement
    Set("Heat Bias", "1");           // and no blur: the re-laid-out layer itself
    Set("Override Alpha", "off");
    HostWorld input(20, 10, 1);
    Gradient(input);
    auto out = Render(input);
    ASSERT_EQ(out->Width(), 50);
    ASSERT_EQ(out->Height(), 40);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Get(*out, 0, 0, c), 0);
        EXPECT_EQ(Get(*out, 14, 20, c), 0);
        EXPECT_EQ(Get(*out, 15, 15, c), Get(input, 0, 0, c));
        EXPECT_EQ(Get(*out, 34, 24, c), Get(input, 19, 9, c));
        EXPECT_EQ(Get(*out, 35, 24, c), 0);
    }
}

// ---- bad input ---------------------------------------------------------------------

TEST_F(RenderTest, MaskOfAnotherSizeCountsAsTransparentOutsideItself) {
    FlatNoise();
    Set("Render", "Noise Pattern");
    HostWorld input(16, 12, 1);
    Fill(input, 1, 0.5f, 0.5f, 0.5f);
    HostWorld small(6, 4, 1), large(40, 30, 1);
    Fill(small, 1, 0, 0, 0);
    Fill(large, 1, 0, 0, 0);
    auto out = Render(input, &small);
    EXPECT_EQ(Get(*out, 2, 2, 1), 255);   // inside the mask
    EXPECT_EQ(Get(*out, 10, 2, 1), 127);  // right of it: transparent, noise weighed to 0
    EXPECT_EQ(Get(*out, 2, 8, 1), 127);   // below it
    out = Render(input, &large);
    EXPECT_EQ(Get(*out, 15, 11, 1), 255);

    // Grown output, mask re-laid out into it, centred like the layer.
    Set("Clip Bounds", "off");
    Set("Distortion Amount", "2");  // 3 pixels on every side
    out = Render(input, &small);
    ASSERT_EQ(out->Width(), 22);
    EXPECT_EQ(Get(*out, 0, 0, 1), 127);
    EXPECT_EQ(Get(*out, 11, 9, 1), 255);  // the small mask's centre lands on the output's
}

TEST_F(RenderTest, HostAskingForMoreThanTheLayerGetsTheLayersEdgesRepeated) {
    Set("Distortion Amount", "0");
    Set("Override Alpha", "off");
    HostWorld input(10, 6, 1);
    Gradient(input);
    FrameRequest request;
    request.hostResultRect = PF_LRect{-4, -2, 14, 9};  // "Clip Bounds" on, output larger anyway
    auto out = Render(input, nullptr, request);
    ASSERT_EQ(out->Width(), 18);
    ASSERT_EQ(out->Height(), 11);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Get(*out, 0, 0, c), Get(input, 0, 0, c));
        EXPECT_EQ(Get(*out, 17, 10, c), Get(input, 9, 5, c));
    }
}

TEST_F(RenderTest, NonFiniteFloatPixelsNeverBecomeAnIndex) {
    Set("Clip Bounds", "off");
    HostWorld input(24, 16, 4);
    Gradient(input);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Put(input, 5, 5, nan, nan, nan, nan);
    Put(input, 12, 8, inf, -inf, inf, 1);
    Put(input, 20, 2, 1, nan, 0.5f, inf);
    HostWorld mask(24, 16, 4);
    Fill(mask, nan, inf, nan, -inf);
    for (const char* render : {"All", "Displacement", "Heat", "Noise Pattern"}) {
        SCOPED_TRACE(render);
        Set("Render", render);
        auto out = Render(input, &mask);
        ASSERT_EQ(out->Width(), 54);
        // Far from the bad pixels the picture is intact: finite everywhere in its corner.
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(Get(*out, 0, 0, c)));
    }
}

TEST_F(RenderTest, OnePixelLayerWithFullDistortion) {
    Set("Distortion Amount", "100");
    Set("Override Alpha", "off");
    HostWorld input(1, 1, 2);
    Put(input, 0, 0, 1, 0.25f, 0.5f, 0.75f);
    auto out = Render(input);  // "Clip Bounds" on: one pixel out, the only one there is
    ASSERT_EQ(out->Width(), 1);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Get(*out, 0, 0, c), Get(input, 0, 0, c));
    Set("Clip Bounds", "off");
    out = Render(input);
    ASSERT_EQ(out->Width(), 301);
}

TEST_F(RenderTest, EmptyLayersRenderNothingAndSucceed) {
    Set("Clip Bounds", "off");
    for (int bytes : {1, 2, 4}) {
        for (auto [w, h] : {std::pair<A_long, A_long>{0, 0}, {0, 5}, {7, 0}}) {
            HostWorld input(w, h, bytes);
            auto out = Render(input);
            ASSERT_TRUE(out);
            EXPECT_EQ(out->Width() * out->Height(), 0);
        }
    }
}

TEST_F(RenderTest, PaddedRowsAreReadAndWrittenByTheirStride) {
    Set("Distortion Amount", "0");
    Set("Override Alpha", "off");
    HostWorld padded(9, 5, 1, 13);
    HostWorld plain(9, 5, 1);
    Gradient(padded);
    Gradient(plain);
    FrameRequest request;
    request.outputRowPadding = 7;
    auto out = Render(padded, nullptr, request);
    auto reference = Render(plain);
    for (A_long y = 0; y < 5; ++y) {
        EXPECT_EQ(std::memcmp(out->Row(y), reference->Row(y), 9 * 4), 0) << y;
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(out->Row(y)[9 * 4 + k], 0) << "padding stays untouched";
    }
}

TEST_F(RenderTest, QuarterAndEighthResolution) {
    Set("Clip Bounds", "off");
    Set("Distortion Amount", "20");  // 30 at full size: 7 and 3 pixels
    HostWorld input(40, 24, 1);
    Gradient(input);
    for (auto [den, grow] : {std::pair<A_u_long, A_long>{4, 7}, {8, 3}}) {
        FrameRequest request;
        request.downsampleX = request.downsampleY = PF_RationalScale{1, den};
        auto out = Render(input, nullptr, request);
        EXPECT_EQ(out->Width(), 40 + 2 * grow);
        EXPECT_EQ(out->Height(), 24 + 2 * grow);
    }
}

}  // namespace

}  // namespace quivera
