// Our PNG codec (the Windows builds' reader and writer) against OpenImageIO, and against
// damaged files.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "cli/png_codec.h"

namespace quivera {

// The largest single allocation of this program since it was last cleared: a decoder must
// not size buffers from a header before the data to fill them has arrived.
std::atomic<std::size_t> gLargestAllocation{0};

}  // namespace quivera

// None of these is inlined: the compiler would see free() of what operator new returned,
// or the library's delete of what malloc returned, and warn.
__attribute__((noinline)) void* operator new(std::size_t size) {
    std::size_t seen = quivera::gLargestAllocation.load();
    while (size > seen && !quivera::gLargestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace quivera {

namespace {

Image Gradient(A_long w, A_long h, int bits) {
    Image image;
    image.width = w;
    image.height = h;
    image.bits = bits;
    const float top = bits == 16 ? 65535.0f : 255.0f;
    for (A_long y = 0; y < h; ++y)
        for (A_long x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                image.rgba.push_back(static_cast<float>(
                    static_cast<int>((x * 37 + y * 101 + c * 53) * (bits == 16 ? 263 : 1)) %
                    static_cast<int>(top + 1)));
    return image;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return bytes;
}

TEST(PngCodecTest, WhatWeWriteOpenImageIoReadsBackExactly) {
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const Image image = Gradient(37, 11, bits);
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(EncodePng(image, bytes, error)) << error;
        const std::string path = testing::TempDir() + "/codec_roundtrip.png";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);

        OIIO::ImageSpec config;
        config.attribute("oiio:UnassociatedAlpha", 1);
        OIIO::ImageSpec header;
        auto in = OIIO::ImageInput::create(path, false, &config);
        ASSERT_TRUE(in);
        ASSERT_TRUE(in->open(path, header, config));
        ASSERT_EQ(header.nchannels, 4);
        std::vector<float> pixels(image.rgba.size());
        ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, pixels.data()));
        const float top = bits == 16 ? 65535.0f : 255.0f;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(std::lround(pixels[i] * top), image.rgba[i]);

        Image decoded;
        ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), decoded, error)) << error;
        EXPECT_EQ(decoded.bits, bits);
        EXPECT_EQ(decoded.rgba, image.rgba);
    }
}

TEST(PngCodecTest, ReadsEveryColourTypeOpenImageIoWrites) {
    struct Case {
        int channels;
        OIIO::TypeDesc type;
    };
    const Case cases[] = {{1, OIIO::TypeDesc::UINT8},  {2, OIIO::TypeDesc::UINT8},
                          {3, OIIO::TypeDesc::UINT8},  {4, OIIO::TypeDesc::UINT16},
                          {3, OIIO::TypeDesc::UINT16}, {1, OIIO::TypeDesc::UINT16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + c.type.c_str());
        const int w = 9, h = 5;
        const bool wide = c.type == OIIO::TypeDesc::UINT16;
        std::vector<std::uint16_t> samples;
        for (int i = 0; i < w * h * c.channels; ++i)
            samples.push_back(static_cast<std::uint16_t>((i * 977) % (wide ? 65536 : 256)));
        std::vector<std::uint8_t> narrow(samples.begin(), samples.end());
        const std::string path = testing::TempDir() + "/codec_colour.png";
        auto out = OIIO::ImageOutput::create(path);
        OIIO::ImageSpec header(w, h, c.channels, c.type);
        header.attribute("oiio:UnassociatedAlpha", 1);
        ASSERT_TRUE(out->open(path, header));
        ASSERT_TRUE(out->write_image(
            c.type, wide ? static_cast<const void*>(samples.data()) : narrow.data()));
        out->close();

        const auto bytes = ReadAll(path);
        Image image;
        std::string error;
        ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), image, error)) << error;
        const float opaque = wide ? 65535.0f : 255.0f;
        for (int p = 0; p < w * h; ++p) {
            const std::uint16_t* s = &samples[static_cast<std::size_t>(p) * c.channels];
            const float* d = &image.rgba[static_cast<std::size_t>(p) * 4];
            const bool grey = c.channels < 3;
            ASSERT_EQ(d[0], s[0]);
            ASSERT_EQ(d[1], grey ? s[0] : s[1]);
            ASSERT_EQ(d[2], grey ? s[0] : s[2]);
            ASSERT_EQ(d[3], c.channels == 2 ? s[1] : c.channels == 4 ? s[3] : opaque);
        }
    }
}

TEST(PngCodecTest, DamagedFilesAreRefusedNeverReadOutOfBounds) {
    Image image = Gradient(13, 7, 16);
    std::vector<std::uint8_t> good;
    std::string error;
    ASSERT_TRUE(EncodePng(image, good, error));
    Image decoded;
    // Every truncation inside the picture (a missing end marker alone is tolerated).
    for (std::size_t n = 0; n + 12 < good.size(); ++n) {
        const std::vector<std::uint8_t> cut(good.begin(),
                                            good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(DecodePng(cut.data(), cut.size(), decoded, error)) << n;
    }
    // Random damage: refused or decoded, but never a crash (the sanitizers watch).
    std::mt19937 random(7);
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<std::uint8_t> bad = good;
        for (int k = 0; k < 1 + trial % 4; ++k)
            bad[random() % bad.size()] = static_cast<std::uint8_t>(random());
        DecodePng(bad.data(), bad.size(), decoded, error);
    }
    // A header claiming a huge picture is refused before anything is allocated for it.
    std::vector<std::uint8_t> huge = good;
    huge[16] = 0x7F;  // width's top byte
    EXPECT_FALSE(DecodePng(huge.data(), huge.size(), decoded, error));
}

// A PNG file from its header fields and the bytes its image data inflates to.
std::vector<std::uint8_t> CraftedPng(std::uint32_t width, std::uint32_t height, int depth,
                                     int colorType, const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
    auto u32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
    };
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& body) {
        u32(out, static_cast<std::uint32_t>(body.size()));
        std::vector<std::uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        out.insert(out.end(), typed.begin(), typed.end());
        u32(out,
            static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    std::vector<std::uint8_t> header;
    u32(header, width);
    u32(header, height);
    header.insert(header.end(), {static_cast<std::uint8_t>(depth),
                                 static_cast<std::uint8_t>(colorType), 0, 0, 0});
    chunk("IHDR", header);
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

// Small files whose headers claim huge pictures: refused by the memory limit from the
// header alone, or, under the limit, found corrupt after inflating only what is there.
// Before, the decoder sized its buffer from the header (1.9 GB for 62 bytes), and on
// 32-bit builds the row stride of 2^26 pixels at 64 bits wrapped to 0.
TEST(PngCodecTest, HeadersClaimingHugePicturesCostNoMoreThanTheirData) {
    struct Case {
        const char* what;
        std::uint32_t width, height;
        int depth, colorType;
        std::uint64_t limit;
        const char* error;
    };
    const Case cases[] = {
        {"65535 x 65535 RGBA at 16 bits", 65535, 65535, 16, 6, 4ull << 30,
         "more than the memory limit of 4096 MiB"},
        {"2^26 x 1 RGBA at 16 bits, limit of the 32-bit build", 1u << 26, 1, 16, 6, 1ull << 30,
         "a picture of 67108864 x 1 pixels needs 1537 MiB"},
        {"2^26 x 1 RGBA at 16 bits, under the limit", 1u << 26, 1, 16, 6, 4ull << 30,
         "corrupt PNG (image data does not inflate"},
        {"2^31 - 1 square grey", 0x7FFFFFFF, 0x7FFFFFFF, 8, 0, 4ull << 30, "memory limit"},
        {"width beyond 2^31", 0x80000000u, 1, 8, 0, 4ull << 30, "PNG size out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One filter byte: the data of a single pixel row of nothing.
        const std::vector<std::uint8_t> file =
            CraftedPng(c.width, c.height, c.depth, c.colorType, {0});
        gLargestAllocation = 0;
        Image image;
        std::string error;
        EXPECT_FALSE(DecodePng(file.data(), file.size(), image, error, c.limit));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_LT(gLargestAllocation.load(), std::size_t{1} << 20);
    }
}

// A picture whose data is really there decodes under a limit that holds it, and is refused
// under one that does not, with the sizes in the message.
TEST(PngCodecTest, MemoryLimitCountsRowsAndPicture) {
    const std::uint32_t width = 300, height = 200;
    std::vector<std::uint8_t> rows((width * 3 + 1) * height, 7);
    for (std::uint32_t y = 0; y < height; ++y) rows[y * (width * 3 + 1)] = 0;
    const auto file = CraftedPng(width, height, 8, 2, rows);
    // 180,200 bytes of rows and 960,000 of picture.
    Image image;
    std::string error;
    EXPECT_TRUE(DecodePng(file.data(), file.size(), image, error, 1140200)) << error;
    EXPECT_EQ(image.rgba.size(), std::size_t{width} * height * 4);
    EXPECT_FALSE(DecodePng(file.data(), file.size(), image, error, 1140199));
    EXPECT_NE(error.find("needs 2 MiB, more than the memory limit of 2 MiB"), std::string::npos)
        << error;
    // A stream that holds more than the picture is as corrupt as one that holds less.
    rows.push_back(0);
    const auto longer = CraftedPng(width, height, 8, 2, rows);
    EXPECT_FALSE(DecodePng(longer.data(), longer.size(), image, error, 1ull << 30));
    EXPECT_NE(error.find("does not inflate to the picture's size"), std::string::npos) << error;
}

}  // namespace

}  // namespace quivera
