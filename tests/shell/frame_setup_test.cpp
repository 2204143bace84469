// Smart pre-render and smart render as the host sees them: the rectangles the effect
// reports, what it checks out, and its answers when the host refuses something.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/module_fixture.h"

namespace quivera {

namespace {

class FrameSetupTest : public SetUpEffectTest {
protected:
    void SetUp() override {
        SetUpEffectTest::SetUp();
        input_ = std::make_unique<HostWorld>(64, 48, 1);
        request_.input = input_.get();
    }
    static void ExpectRect(const PF_LRect& r, A_long l, A_long t, A_long rt, A_long b) {
        EXPECT_EQ(r.left, l);
        EXPECT_EQ(r.top, t);
        EXPECT_EQ(r.right, rt);
        EXPECT_EQ(r.bottom, b);
    }

    std::unique_ptr<HostWorld> input_;
    FrameRequest request_;
};

TEST_F(FrameSetupTest, OutputGrowsByOneAndAHalfTimesTheDistortion) {
    struct Case {
        const char* distortion;
        PF_RationalScale x, y;
        A_long dx, dy;
    };
    const Case cases[] = {
        {"10", {1, 1}, {1, 1}, 15, 15},   // full resolution
        {"10", {1, 2}, {1, 2}, 7, 7},     // half: 15 / 2 truncated
        {"10", {1, 2}, {1, 1}, 7, 15},    // half horizontally only
        {"0.5", {1, 1}, {1, 1}, 0, 0},    // 0.75 truncates to nothing
        {"100", {1, 4}, {1, 8}, 37, 18},  // 150 / 4, 150 / 8
    };
    Set("Clip Bounds", "off");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("distortion ") + c.distortion + " downsample " +
                     std::to_string(c.x.num) + "/" + std::to_string(c.x.den) + "," +
                     std::to_string(c.y.num) + "/" + std::to_string(c.y.den));
        Set("Distortion Amount", c.distortion);
        request_.downsampleX = c.x;
        request_.downsampleY = c.y;
        const FrameResult r = host().RenderFrame(request_);
        EXPECT_EQ(r.preRender, PF_Err_NONE);
        EXPECT_EQ(r.render, PF_Err_NONE);
        ExpectRect(r.resultRect, -c.dx, -c.dy, 64 + c.dx, 48 + c.dy);
        ExpectRect(r.maxResultRect, -c.dx, -c.dy, 64 + c.dx, 48 + c.dy);
        EXPECT_EQ(r.preRenderFlags & PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS,
                  PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
        ASSERT_TRUE(r.output);
        EXPECT_EQ(r.output->Width(), 64 + 2 * c.dx);
        EXPECT_EQ(r.output->World().origin_x, -c.dx);
    }
}

TEST_F(FrameSetupTest, ClipBoundsKeepsTheLayersRectangleMergedWithTheHosts) {
    Set("Distortion Amount", "50");  // "Clip Bounds" is on by default
    FrameResult r = host().RenderFrame(request_);
    ExpectRect(r.resultRect, 0, 0, 64, 48);

    // The host's own rectangle grows to hold ours.
    request_.hostResultRect = PF_LRect{10, -5, 80, 20};
    r = host().RenderFrame(request_);
    ExpectRect(r.resultRect, 0, -5, 80, 48);
    ExpectRect(r.maxResultRect, 0, -5, 80, 48);
}

TEST_F(FrameSetupTest, ChecksOutTheInputAndTheMaskAtTheirOwnSizes) {
    HostWorld mask(20, 10, 1);
    request_.mask = &mask;
    host().RenderFrame(request_);
    const auto& log = host().LayerCheckoutLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].index, 0);
    EXPECT_EQ(log[0].checkoutId, 0);
    ExpectRect(log[0].request.rect, 0, 0, 64, 48);
    EXPECT_TRUE(log[0].request.preserve_rgb_of_zero_alpha);
    EXPECT_EQ(log[1].index, 17);
    EXPECT_EQ(log[1].checkoutId, 20);
    ExpectRect(log[1].request.rect, 0, 0, 20, 10);
    EXPECT_EQ(log[1].request.field, 0);
    EXPECT_EQ(log[1].request.channel_mask, 0xF);
    EXPECT_TRUE(log[1].request.preserve_rgb_of_zero_alpha);

    // No mask layer: a whole-frame request of nothing.
    request_.mask = nullptr;
    host().RenderFrame(request_);
    ExpectRect(host().LayerCheckoutLog()[1].request.rect, 0, 0, 0, 0);
}

TEST_F(FrameSetupTest, EmptyInputReadsNoSettings) {
    HostWorld empty(0, 0, 1);
    request_.input = &empty;
    Set("Clip Bounds", "off");
    host().CheckoutLog().clear();
    const FrameResult r = host().RenderFrame(request_);
    ExpectRect(r.resultRect, 0, 0, 0, 0);
    // Pre-render read only the mask layer's definition; render read the settings.
    ASSERT_FALSE(host().CheckoutLog().empty());
    EXPECT_EQ(host().CheckoutLog().front().index, 17);
    EXPECT_EQ(host().CheckoutLog()[1].index, 1);
}

TEST_F(FrameSetupTest, DownsampledFrameGetsPointsAtItsResolution) {
    Set("Noise Offset", "100,-40");
    request_.downsampleX = {1, 2};
    request_.downsampleY = {1, 4};
    host().CheckoutLog().clear();
    host().RenderFrame(request_);
    int seen = 0;
    for (const Host::Checkout& c : host().CheckoutLog()) {
        if (c.index != 9) continue;
        ++seen;
        EXPECT_EQ(c.delivered.u.td.x_value, 50 << 16);
        EXPECT_EQ(c.delivered.u.td.y_value, -10 * 65536);
    }
    EXPECT_EQ(seen, 2) << "read by pre-render and by render";
    EXPECT_EQ(host().Params().At(9)->u.td.x_value, 100 << 16) << "the project keeps full size";
}

TEST_F(FrameSetupTest, RefusedCheckoutsBecomeTheCommandsResult) {
    struct Case {
        HostCheckout refused;
        PF_Err preRender, render;
    };
    const Case cases[] = {
        // Pre-render never fails; render then cannot have the layer pre-render did not get.
        {HostCheckout::InputLayer, PF_Err_NONE, PF_Err_BAD_CALLBACK_PARAM},
        {HostCheckout::InputPixels, PF_Err_NONE, PF_Err_BAD_CALLBACK_PARAM},
        {HostCheckout::Output, PF_Err_NONE, PF_Err_BAD_CALLBACK_PARAM},
        {HostCheckout::MaskPixels, PF_Err_NONE, PF_Err_BAD_CALLBACK_PARAM},
    };
    HostWorld mask(64, 48, 1);
    request_.mask = &mask;
    Set("Clip Bounds", "off");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.refused));
        host().RefuseCheckout(c.refused);
        const FrameResult r = host().RenderFrame(request_);
        host().RefuseCheckout(c.refused, false);
        EXPECT_EQ(r.preRender, c.preRender);
        EXPECT_EQ(r.render, c.render);
        if (c.refused == HostCheckout::InputLayer) {
            // No rectangle of ours: the host's empty one stays empty.
            ExpectRect(r.resultRect, 0, 0, 0, 0);
        }
    }
    // A mask that is simply not there renders and succeeds.
    host().OmitPixels(HostCheckout::MaskPixels);
    EXPECT_EQ(host().RenderFrame(request_).render, PF_Err_NONE);
}

// Worlds whose rows do not start on a whole channel of the frame's depth cannot be
// rendered: the host hears PF_Err_BAD_CALLBACK_PARAM and the output stays as it was
// (before, this came back as success with the output untouched).
TEST_F(FrameSetupTest, WorldsWhoseRowsCannotBeAddressedAreRefused) {
    struct Case {
        int bitDepth;
        A_long inputPadding, outputPadding;
        PF_Err render;
    };
    const Case cases[] = {
        {8, 3, 5, PF_Err_NONE},  // bytes are always addressable
        {16, 0, 3, PF_Err_BAD_CALLBACK_PARAM},
        {16, 0, 4, PF_Err_NONE},
        {16, 1, 0, PF_Err_BAD_CALLBACK_PARAM},
        {32, 0, 2, PF_Err_BAD_CALLBACK_PARAM},
        {32, 0, 4, PF_Err_NONE},
        {32, 6, 0, PF_Err_BAD_CALLBACK_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitDepth) + " bits, input padding " +
                     std::to_string(c.inputPadding) + ", output padding " +
                     std::to_string(c.outputPadding));
        HostWorld input(12, 8, c.bitDepth / 8, c.inputPadding, 0x40);
        request_.input = &input;
        request_.bitDepth = c.bitDepth;
        request_.outputRowPadding = c.outputPadding;
        request_.outputFill = 0xEE;
        const FrameResult r = host().RenderFrame(request_);
        EXPECT_EQ(r.preRender, PF_Err_NONE);
        EXPECT_EQ(r.render, c.render);
        ASSERT_TRUE(r.output);
        if (c.render == PF_Err_NONE) continue;
        for (A_long y = 0; y < r.output->Height(); ++y)
            for (A_long x = 0; x < r.output->World().rowbytes; ++x)
                ASSERT_EQ(r.output->Row(y)[x], 0xEE) << "output untouched";
    }
}

// The host's record of parameter checkouts covers one frame: a long sequence must not
// grow it (it grew by about 7 KB a frame, 421 MB after 40,000 frames).
TEST_F(FrameSetupTest, ALongSequenceKeepsTheHostsLogsSmall) {
    request_.timeScale = 1000;
    host().RenderFrame(request_);
    const std::size_t perFrame = host().CheckoutLog().size();
    EXPECT_GT(perFrame, 0u);
    for (A_long frame = 1; frame <= 50; ++frame) {
        request_.time = frame;
        host().RenderFrame(request_);
    }
    EXPECT_EQ(host().CheckoutLog().size(), perFrame);
}

}  // namespace

}  // namespace quivera
