// Our PNG codec (the Windows builds' reader and writer) against OpenImageIO, and against
// damaged files.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "png_codec.h"

namespace {

// Fills image.rgba with four whole-number samples per pixel, row by row, each in 0..top, so exact
// float comparisons hold. At 16 bits the pattern is multiplied by 263 so values also vary in the
// high byte. For pixel (1,0), channel 2, that gives (37 + 106) * 263 = 37609, which is below
// 65536; at 8 bits the same sample is 143.
Image Gradient(A_long w, A_long h, int bits) {
    Image image;
    image.width = w;
    image.height = h;
    image.bits = bits;
    // The largest sample at this depth; the remainder by top + 1 keeps every value in range.
    const float top = bits == 16 ? 65535.0f : 255.0f;
    for (A_long y = 0; y < h; ++y)
        for (A_long x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                image.rgba.push_back(static_cast<float>(
                    static_cast<int>((x * 37 + y * 101 + c * 53) * (bits == 16 ? 263 : 1)) %
                    static_cast<int>(top + 1)));
    return image;
}

// Reads a whole file byte by byte; a file that cannot be opened yields an empty vector, with no
// error of its own.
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
        // Asks OpenImageIO to hand back colour without multiplying it by alpha, so samples compare
        // directly with what was written.
        config.attribute("oiio:UnassociatedAlpha", 1);
        OIIO::ImageSpec header;
        auto in = OIIO::ImageInput::create(path, false, &config);
        ASSERT_TRUE(in);
        ASSERT_TRUE(in->open(path, header, config));
        ASSERT_EQ(header.nchannels, 4);
        std::vector<float> pixels(image.rgba.size());
        ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, pixels.data()));
        // OpenImageIO returns floats in 0..1; multiplying by top and rounding recovers the stored
        // integer, e.g. 37609 / 65535 * 65535 rounds back to 37609.
        const float top = bits == 16 ? 65535.0f : 255.0f;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(std::lround(pixels[i] * top), image.rgba[i]);

        Image decoded;
        // Our own decoder must return the same depth and exactly the same samples, not merely
        // close ones.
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
        // A byte copy for the 8-bit cases; their samples are already below 256, so nothing is
        // lost.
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
            // Grey inputs must be copied into red, green and blue. Alpha comes from the second
            // channel of grey-alpha or the fourth of RGBA, and inputs without alpha must read as
            // fully opaque at their depth.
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
        // Cut lengths run from 0 up to size - 13, so every cut removes at least 13 bytes: more
        // than the 12-byte end chunk a PNG closes with, reaching into the picture's own chunks.
        const std::vector<std::uint8_t> cut(good.begin(),
                                            good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(DecodePng(cut.data(), cut.size(), decoded, error)) << n;
    }
    // Random damage: refused or decoded, but never a crash (the sanitizers watch).
    std::mt19937 random(7);
    // A fixed seed makes the 3000 trials repeat exactly; trial t changes 1 + t % 4 bytes, so one
    // to four, and the decoder's answer is not checked.
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<std::uint8_t> bad = good;
        for (int k = 0; k < 1 + trial % 4; ++k)
            bad[random() % bad.size()] = static_cast<std::uint8_t>(random());
        DecodePng(bad.data(), bad.size(), decoded, error);
    }
    // A header claiming a huge picture is refused before anything is allocated for it.
    std::vector<std::uint8_t> huge = good;
    // A PNG's 8-byte signature and the IHDR chunk's length and type come first, so the big-endian
    // width begins at offset 16; this byte makes the width at least 0x7F000000, about 2.1 billion
    // pixels.
    huge[16] = 0x7F;  // width's top byte
    EXPECT_FALSE(DecodePng(huge.data(), huge.size(), decoded, error));
}

}  // namespace
