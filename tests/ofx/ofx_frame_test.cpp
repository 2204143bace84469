// The arithmetic that turns an OpenFX host's frame into the compositing host's.
#include <gtest/gtest.h>

#include <climits>

#include "effect/ofx/ofx_effect.h"
#include "effect/ofx/ofx_frame.h"

namespace quivera::ofx {

// For comparisons and messages: found by argument-dependent lookup.
bool operator==(const RectI& a, const RectI& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}
std::ostream& operator<<(std::ostream& os, const RectI& r) {
    return os << "(" << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2 << ")";
}

namespace {

// The growth of the output: the compositing host's smart pre-render grows its rectangles
// by 1.5 x "Distortion Amount", truncated, over each axis's whole-number divisor.
TEST(OutputGrowth, AsTheCompositingHostGrowsItsRectangles) {
    struct Case {
        float distortion;
        bool clipBounds;
        PointD scale;
        std::int32_t x, y;
    } cases[] = {
        {10, false, {1, 1}, 15, 15},    // full resolution
        {10, false, {0.5, 0.5}, 7, 7},  // half: 15 / 2, truncated
        {10, false, {0.5, 1}, 7, 15},   // half horizontally only
        {0.5f, false, {1, 1}, 0, 0},    // 0.75 truncates to nothing
        {10, true, {1, 1}, 0, 0},       // Clip Bounds on
        {100, false, {1.0 / 3, 0.25}, 50, 37},
        {10, false, {0.4, 1}, 7, 15},  // a scale of 0.4 divides by 2 (2.5 truncated)
    };
    for (const Case& c : cases) {
        const Growth g = OutputGrowth(c.distortion, c.clipBounds, c.scale);
        EXPECT_EQ(g.x, c.x) << c.distortion << " at " << c.scale.x;
        EXPECT_EQ(g.y, c.y) << c.distortion << " at " << c.scale.y;
    }
}

TEST(RegionOfDefinition, GrowsInCanonicalCoordinatesAndComesBackAsPixels) {
    const RectD source{0, 0, 1920, 1080};
    struct Case {
        PointD scale;
        double par;
        Growth growth;
    } cases[] = {{{1, 1}, 1, {15, 15}},
                 {{0.5, 0.5}, 1, {7, 7}},
                 {{1, 1}, 2, {15, 15}},
                 {{1.0 / 3, 1.0 / 3}, 0.9, {5, 5}},
                 {{0.25, 0.5}, 1.5, {3, 7}}};
    for (const Case& c : cases) {
        const RectD grown = GrownRegion(source, c.growth, c.scale, c.par);
        const RectI layer = PixelRect(source, c.scale, c.par);
        // The host turns the region back into pixels: exactly the layer's, grown.
        EXPECT_EQ(PixelRect(grown, c.scale, c.par), Grown(layer, c.growth)) << c.par;
    }
    EXPECT_DOUBLE_EQ(GrownRegion(source, {15, 15}, {1, 1}, 2).x1, -30);  // x counts wide pixels
    EXPECT_DOUBLE_EQ(GrownRegion(source, {7, 7}, {0.5, 0.5}, 1).y2, 1080 + 14);
}

TEST(PixelRect, RoundsOutwardsAndDropsEmptyRegions) {
    EXPECT_EQ(PixelRect({0, 0, 101, 51}, {0.5, 0.5}, 1), (RectI{0, 0, 51, 26}));
    EXPECT_EQ(PixelRect({-10.5, 3.2, 20, 9}, {1, 1}, 1), (RectI{-11, 3, 20, 9}));
    EXPECT_EQ(PixelRect({0, 0, 720, 576}, {1, 1}, 1.0 / 0.9), (RectI{0, 0, 648, 576}));
    EXPECT_EQ(PixelRect({5, 5, 5, 9}, {1, 1}, 1), (RectI{0, 0, 0, 0}));
}

TEST(IsUsableRegion, RefusesInfiniteAndEmptyRegions) {
    EXPECT_TRUE(IsUsableRegion({0, 0, 1920, 1080}));
    EXPECT_FALSE(IsUsableRegion({INT_MIN, INT_MIN, INT_MAX, INT_MAX}));
    EXPECT_FALSE(IsUsableRegion({0, 0, 0, 1080}));
    EXPECT_FALSE(IsUsableRegion({0, 0, 1e300, 1080}));
}

TEST(DownsampleDivisor, IsTheInverseOfTheRenderScale) {
    EXPECT_EQ(DownsampleDivisor(1), 1.0f);
    EXPECT_EQ(DownsampleDivisor(0.5), 2.0f);
    EXPECT_EQ(DownsampleDivisor(1.0 / 3), 3.0f);
    EXPECT_EQ(DownsampleDivisor(0), 1.0f);
    EXPECT_EQ(DownsampleDivisor(-2), 1.0f);
    EXPECT_EQ(IntegerDivisor(0.4), 2);
    EXPECT_EQ(IntegerDivisor(2), 1);  // a scale above 1 never divides below 1
}

// Seconds as the compositing host computes them from its own clock: current time over
// time scale in single precision, with quivera-render's time bases.
TEST(SecondsAt, IsTheCompositingHostsTime) {
    struct Case {
        Time time, start;
        double rate;
        float seconds;
    } cases[] = {
        {0, 0, 24, 0.0f},
        {5, 0, 24, 500.0f / 2400.0f},
        {1006, 1001, 24, 500.0f / 2400.0f},  // frames count from the clip's first
        {7, 0, 30000.0 / 1001, 7007.0f / 30000.0f},
        {7, 0, 29.97, 700.0f / 2997.0f},
        {1000003, 0, 25, 100000300.0f / 2500.0f},    // rounded as the host's 32-bit clock is
        {2.5, 0, 24, static_cast<float>(2.5 / 24)},  // a time between frames
        {3, 0, 0, 300.0f / 2400.0f},                 // no rate: 24
        {-4, 0, 24, -400.0f / 2400.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsAt(c.time, c.start, c.rate), c.seconds) << c.time << " at " << c.rate;
}

TEST(LayerPosition, MeasuresFromTheLayersTopLeftCornerDownwards) {
    const RectD layer{100, 50, 100 + 2 * 640, 50 + 480};  // 640 x 480 pixels twice as wide
    const PointD p = LayerPosition({100 + 2 * 13.5, 50 + 480 - 7.25}, layer, 2);
    EXPECT_DOUBLE_EQ(p.x, 13.5);
    EXPECT_DOUBLE_EQ(p.y, 7.25);
}

TEST(ScaleFixed, TruncatesLikeTheCompositingHostsDownsample) {
    EXPECT_EQ(ScaleFixed(65536 * 7 + 1, 0.5), (65536 * 7 + 1) / 2);
    EXPECT_EQ(ScaleFixed(-65536 * 7 - 1, 0.5), (-65536 * 7 - 1) / 2);  // toward zero
    EXPECT_EQ(ScaleFixed(65536 * 30, 1.0 / 3), 65536 * 10);            // exactly, despite 1/3
    EXPECT_EQ(ScaleFixed(1000, 1), 1000);
    EXPECT_EQ(ScaleFixed(1000, 0.4), 400);
}

TEST(ScriptName, IsTheDisplayNameInLowerCamelCase) {
    EXPECT_EQ(ScriptName("Distortion Amount"), "distortionAmount");
    EXPECT_EQ(ScriptName("Render"), "render");
    EXPECT_EQ(ScriptName("Noise Aspect Ratio"), "noiseAspectRatio");
}

}  // namespace
}  // namespace quivera::ofx
