// Pixels between OpenFX images and the renderer's views: row order, channel order, the
// 16-bit scale and premultiplied alpha, with values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effect/ofx/ofx_pixels.h"

namespace quivera::ofx {
namespace {

// A host image over `bytes`: `rows` rows of `width` pixels, bounds from (x1, y1); rows
// bottom-up in memory, or top-down with negative row bytes.
template <class T>
HostImage ImageOver(std::vector<T>& bytes, int x1, int y1, int width, int rows, bool topDown,
                    int components = 4) {
    HostImage image;
    const int rowBytes = width * components * static_cast<int>(sizeof(T));
    image.bounds = RectI{x1, y1, x1 + width, y1 + rows};
    image.bytesPerChannel = static_cast<int>(sizeof(T));
    image.components = components;
    image.rowBytes = topDown ? -rowBytes : rowBytes;
    image.data =
        reinterpret_cast<std::uint8_t*>(bytes.data()) + (topDown ? rowBytes * (rows - 1) : 0);
    return image;
}

template <class T>
const T* ViewPixel(const ArgbImage& image, int column, int row) {
    return reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(image.view.pixels) +
                                      row * image.view.row_bytes) +
           column * 4;
}

TEST(ImportArea, TurnsBottomUpRgbaIntoTopDownArgb) {
    for (bool topDown : {false, true}) {
        // Two rows of two pixels; memory order bottom row first unless top-down.
        std::vector<std::uint8_t> bottom = {1, 2, 3, 4, 5, 6, 7, 8};
        std::vector<std::uint8_t> top = {11, 12, 13, 14, 15, 16, 17, 18};
        std::vector<std::uint8_t> bytes = topDown ? top : bottom;
        const auto& second = topDown ? bottom : top;
        bytes.insert(bytes.end(), second.begin(), second.end());
        const HostImage image = ImageOver(bytes, 10, 20, 2, 2, topDown);
        const ArgbImage argb = ImportArea(image, RectI{10, 20, 12, 22});
        ASSERT_EQ(argb.view.width, 2);
        ASSERT_EQ(argb.view.height, 2);
        const std::uint8_t* p = ViewPixel<std::uint8_t>(argb, 1, 0);  // top row, right pixel
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{18, 15, 16, 17}));
        p = ViewPixel<std::uint8_t>(argb, 0, 1);  // bottom row, left pixel
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{4, 1, 2, 3}));
    }
}

TEST(ImportArea, LeavesWhatTheImageDoesNotCoverTransparent) {
    std::vector<std::uint8_t> bytes(4, 200);
    const HostImage image = ImageOver(bytes, 0, 0, 1, 1, false);
    const ArgbImage argb = ImportArea(image, RectI{0, 0, 2, 2});
    // The image's pixel is the layer's bottom-left one: row 1, column 0 top-down.
    EXPECT_EQ(ViewPixel<std::uint8_t>(argb, 0, 1)[0], 200);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}})
        for (int c = 0; c < 4; ++c) EXPECT_EQ(ViewPixel<std::uint8_t>(argb, x, y)[c], 0);
}

TEST(ImportArea, ScalesSixteenBitsToTheCompositingHostsRange) {
    // file value -> world value: (f * 32768 + 32767) / 65535
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 2}, {32767, 16384}, {65534, 32767}, {65535, 32768}};
    for (auto [f, w] : cases) {
        std::vector<std::uint16_t> bytes = {f, f, f, 65535};
        const ArgbImage argb = ImportArea(ImageOver(bytes, 0, 0, 1, 1, false), RectI{0, 0, 1, 1});
        EXPECT_EQ(ViewPixel<std::uint16_t>(argb, 0, 0)[1], w) << f;
        EXPECT_EQ(ViewPixel<std::uint16_t>(argb, 0, 0)[0], 32768);
    }
}

TEST(ImportArea, UnpremultipliesPremultipliedColour) {
    struct Case {
        std::uint8_t c, a, straight;
    } cases[] = {{0, 0, 0},   {7, 0, 0},       {64, 128, 128}, {1, 3, 85},
                 {2, 3, 170}, {255, 255, 255}, {200, 100, 255}};  // colour above alpha: clamped
    for (const Case& k : cases) {
        std::vector<std::uint8_t> bytes = {k.c, k.c, k.c, k.a};
        HostImage image = ImageOver(bytes, 0, 0, 1, 1, false);
        image.premultiplication = Premultiplication::Premultiplied;
        const ArgbImage argb = ImportArea(image, RectI{0, 0, 1, 1});
        EXPECT_EQ(ViewPixel<std::uint8_t>(argb, 0, 0)[2], k.straight)
            << int{k.c} << "/" << int{k.a};
        EXPECT_EQ(ViewPixel<std::uint8_t>(argb, 0, 0)[0], k.a);
    }
    std::vector<float> floats = {0.25f, 0.5f, 0.125f, 0.5f, 0.3f, 0.2f, 0.1f, 0.0f};
    HostImage image = ImageOver(floats, 0, 0, 2, 1, false);
    image.premultiplication = Premultiplication::Premultiplied;
    const ArgbImage argb = ImportArea(image, RectI{0, 0, 2, 1});
    const float* p = ViewPixel<float>(argb, 0, 0);
    EXPECT_EQ((std::vector<float>{p[0], p[1], p[2], p[3]}),
              (std::vector<float>{0.5f, 0.5f, 1.0f, 0.25f}));
    p = ViewPixel<float>(argb, 1, 0);
    EXPECT_EQ((std::vector<float>{p[0], p[1], p[2], p[3]}), (std::vector<float>{0, 0, 0, 0}));
}

TEST(ImportArea, MakesAnAlphaMaskGrey) {
    std::vector<std::uint8_t> bytes = {90};
    const ArgbImage argb = ImportArea(ImageOver(bytes, 0, 0, 1, 1, false, 1), RectI{0, 0, 1, 1});
    const std::uint8_t* p = ViewPixel<std::uint8_t>(argb, 0, 0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{90, 90, 90, 90}));
}

// A rendered ARGB image written into part of a host image.
TEST(ExportArea, WritesTheWindowOnlyAndClearsWhatWasNotRendered) {
    // Rendered: 2 x 1 pixels covering x 0..2, y 0..1.
    std::vector<std::uint8_t> rendered = {255, 1, 2, 3, 128, 4, 5, 6};
    ImageView view;
    view.row_bytes = 8;
    view.width = 2;
    view.height = 1;
    view.pixels = rendered.data();
    // The host's image: 3 x 2 pixels from (0, 0), filled with 9s.
    std::vector<std::uint8_t> host(3 * 2 * 4, 9);
    const HostImage image = ImageOver(host, 0, 0, 3, 2, false);
    ExportArea(view, RectI{0, 0, 2, 1}, image, RectI{1, 0, 3, 2});
    const std::vector<std::uint8_t> expected = {
        9, 9, 9, 9, 4, 5, 6, 128, 0, 0, 0, 0,   // bottom row: x 0 untouched, x 2 not rendered
        9, 9, 9, 9, 0, 0, 0, 0,   0, 0, 0, 0};  // top row: outside what was rendered
    EXPECT_EQ(host, expected);
}

TEST(ExportArea, PremultipliesAndScalesSixteenBits) {
    // world -> file: (w * 65535 + 16384) / 32768, then c * a premultiplied, rounded.
    std::vector<std::uint16_t> rendered = {32768, 16384, 1,     32767,  // opaque
                                           16384, 32768, 16384, 0};     // half transparent
    ImageView view;
    view.row_bytes = 16;
    view.bytes_per_channel = 2;
    view.width = 2;
    view.height = 1;
    view.pixels = rendered.data();
    std::vector<std::uint16_t> host(8, 0);
    HostImage image = ImageOver(host, 0, 0, 2, 1, false);
    image.premultiplication = Premultiplication::Premultiplied;
    ExportArea(view, RectI{0, 0, 2, 1}, image, RectI{0, 0, 2, 1});
    EXPECT_EQ(host, (std::vector<std::uint16_t>{32768, 2, 65533, 65535, 32768, 16384, 0, 32768}));
}

// The round trip a premultiplied 8-bit host image makes through the renderer's straight
// colour loses nothing.
TEST(ExportArea, GivesBackEveryPremultipliedEightBitColour) {
    std::vector<std::uint8_t> pixels;
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c <= a; ++c)
            pixels.insert(pixels.end(),
                          {static_cast<std::uint8_t>(c), 0, 0, static_cast<std::uint8_t>(a)});
    const int count = static_cast<int>(pixels.size() / 4);
    HostImage in = ImageOver(pixels, 0, 0, count, 1, false);
    in.premultiplication = Premultiplication::Premultiplied;
    const ArgbImage argb = ImportArea(in, RectI{0, 0, count, 1});
    std::vector<std::uint8_t> out(pixels.size(), 77);
    HostImage back = ImageOver(out, 0, 0, count, 1, false);
    back.premultiplication = Premultiplication::Premultiplied;
    ExportArea(argb.view, RectI{0, 0, count, 1}, back, RectI{0, 0, count, 1});
    EXPECT_EQ(out, pixels);
}

TEST(IsAddressable, RefusesImagesWhoseRowsCannotHoldThem) {
    std::vector<std::uint8_t> bytes(64);
    HostImage image = ImageOver(bytes, 0, 0, 2, 2, false);
    EXPECT_TRUE(IsAddressable(image));
    HostImage shortRows = image;
    shortRows.rowBytes = 7;
    EXPECT_FALSE(IsAddressable(shortRows));
    HostImage noData = image;
    noData.data = nullptr;
    EXPECT_FALSE(IsAddressable(noData));
    HostImage half = image;
    half.bytesPerChannel = 3;
    EXPECT_FALSE(IsAddressable(half));
    HostImage empty = noData;
    empty.bounds = RectI{0, 0, 0, 0};
    EXPECT_TRUE(IsAddressable(empty));  // nothing to read or write
}

}  // namespace
}  // namespace quivera::ofx
