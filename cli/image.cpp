/*
 * Converts between Image pixels and host ARGB worlds, and shrinks worlds for downsampling. An
 * Image holds RGBA floats in its file's range: 0–255 for 8 bits, 0–65535 for 16, otherwise 0–1.
 * Worlds hold 1, 2 or 4 bytes per channel, and 16-bit world channels run 0–32768. Each conversion
 * swaps RGBA and ARGB order channel by channel and rescales with integer rounding.
 */
#include "cli/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quivera {

namespace {

// Rounds v × to / from to the nearest integer. Worked case: (128, 32768, 255) gives (4194304 +
// 127) / 255 = 16448.
std::uint32_t RoundedScale(std::uint32_t v, std::uint32_t to, std::uint32_t from) {
    return static_cast<std::uint32_t>((std::uint64_t{v} * to + from / 2) / from);
}

// Any comparison with NaN is false, so NaN falls through to 0.
float Clamp01(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}  // NaN -> 0

// Ceiling division: 0 stays 0, 65535 becomes 32768, and 1 becomes 1, so no nonzero file value
// vanishes.
std::uint32_t FileToWorld16(std::uint32_t f) {
    return static_cast<std::uint32_t>((std::uint64_t{f} * 32768 + 32767) / 65535);
}

// Values above 32768 are clamped first, then rounded to nearest. Worked cases: 32768 gives 65535,
// and 16384 gives (1073725440 + 16384) / 32768 = 32768.
std::uint32_t World16ToFile(std::uint32_t w) {
    return static_cast<std::uint32_t>(
        (std::uint64_t{std::min<std::uint32_t>(w, 32768)} * 65535 + 16384) / 32768);
}

}  // namespace

std::unique_ptr<HostWorld> WorldFromImage(const Image& image, int bytesPerChannel) {
    auto world = std::make_unique<HostWorld>(image.width, image.height, bytesPerChannel);
    for (A_long y = 0; y < image.height; ++y) {
        std::uint8_t* row = world->Row(y);
        for (A_long x = 0; x < image.width; ++x) {
            const float* rgba = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            // Image order is R, G, B, A; the world wants A first.
            const float argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
            for (int c = 0; c < 4; ++c) {
                const float v = argb[c];
                const std::size_t at = (static_cast<std::size_t>(x) * 4 + c) * bytesPerChannel;
                if (bytesPerChannel == 4) {
                    // Float worlds get the file value divided by its maximum, without clamping. A
                    // 32-bit file's float passes through unchanged.
                    const float f = image.bits == 8    ? v / 255.0f
                                    : image.bits == 16 ? v / 65535.0f
                                                       : v;
                    std::memcpy(row + at, &f, 4);
                } else if (bytesPerChannel == 2) {
                    // For 32-bit files the float is clamped to 0–1 before rounding, so
                    // out-of-range or NaN values cannot wrap the integer.
                    const std::uint32_t i =
                        image.bits == 8 ? RoundedScale(static_cast<std::uint32_t>(v), 32768, 255)
                        : image.bits == 16
                            ? FileToWorld16(static_cast<std::uint32_t>(v))
                            : static_cast<std::uint32_t>(std::lround(Clamp01(v) * 32768.0f));
                    const std::uint16_t s = static_cast<std::uint16_t>(i);
                    std::memcpy(row + at, &s, 2);
                } else {
                    const std::uint32_t i =
                        image.bits == 8 ? static_cast<std::uint32_t>(v)
                        : image.bits == 16
                            ? RoundedScale(static_cast<std::uint32_t>(v), 255, 65535)
                            : static_cast<std::uint32_t>(std::lround(Clamp01(v) * 255.0f));
                    row[at] = static_cast<std::uint8_t>(i);
                }
            }
        }
    }
    return world;
}

std::unique_ptr<HostWorld> Downsample(const HostWorld& world, PF_RationalScale x,
                                      PF_RationalScale y) {
    // Only a scale strictly between 0 and 1 shrinks the size; any other scale keeps it. Sizes
    // round up: 1081 at 1/2 gives (1081 + 1) / 2 = 541.
    auto reduced = [](A_long size, PF_RationalScale s) {
        if (s.num <= 0 || s.den == 0 || static_cast<A_u_long>(s.num) >= s.den) return size;
        return static_cast<A_long>((std::int64_t{size} * s.num + s.den - 1) / s.den);
    };
    const A_long width = reduced(world.Width(), x);
    const A_long height = reduced(world.Height(), y);
    auto out = std::make_unique<HostWorld>(width, height, world.BytesPerChannel());
    const int bpp = world.BytesPerPixel();
    for (A_long j = 0; j < height; ++j) {
        // Nearest source row, rounded down, which stays below the source height. Worked case: row
        // 540 of 541 from 1081 rows reads row 540 × 1081 / 541 = 1079.
        const A_long sy =
            static_cast<A_long>(std::int64_t{j} * world.Height() / std::max<A_long>(height, 1));
        for (A_long i = 0; i < width; ++i) {
            const A_long sx =
                static_cast<A_long>(std::int64_t{i} * world.Width() / std::max<A_long>(width, 1));
            std::memcpy(out->Row(j) + static_cast<std::size_t>(i) * bpp,
                        world.Row(sy) + static_cast<std::size_t>(sx) * bpp, bpp);
        }
    }
    return out;
}

// The reverse of WorldFromImage: the world's channels are rescaled to the range of a file with
// `bits` bits and reordered to RGBA.
Image ImageFromWorld(const HostWorld& world, int bits) {
    Image image;
    image.width = world.Width();
    image.height = world.Height();
    image.bits = bits;
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    const int bpc = world.BytesPerChannel();
    for (A_long y = 0; y < image.height; ++y) {
        const std::uint8_t* row = world.Row(y);
        for (A_long x = 0; x < image.width; ++x) {
            float argb[4];
            for (int c = 0; c < 4; ++c) {
                const std::uint8_t* p = row + (static_cast<std::size_t>(x) * 4 + c) * bpc;
                float v = 0;  // the channel in the file's range
                if (bpc == 4) {
                    std::memcpy(&v, p, 4);
                    // Float channels are clamped and rounded only for 8- and 16-bit files; other
                    // bit depths keep the raw float.
                    if (bits == 8) v = static_cast<float>(std::lround(Clamp01(v) * 255.0f));
                    if (bits == 16) v = static_cast<float>(std::lround(Clamp01(v) * 65535.0f));
                } else if (bpc == 2) {
                    std::uint16_t s;
                    std::memcpy(&s, p, 2);
                    // 16-bit world values above 32768 are clamped before any scaling, so they read
                    // as full intensity.
                    v = bits == 8 ? static_cast<float>(
                                        RoundedScale(std::min<std::uint32_t>(s, 32768), 255, 32768))
                        : bits == 16
                            ? static_cast<float>(World16ToFile(s))
                            : static_cast<float>(std::min<std::uint32_t>(s, 32768)) / 32768.0f;
                } else {
                    v = bits == 8    ? static_cast<float>(*p)
                        : bits == 16 ? static_cast<float>(RoundedScale(*p, 65535, 255))
                                     : static_cast<float>(*p) / 255.0f;
                }
                argb[c] = v;
            }
            float* rgba = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            rgba[0] = argb[1];
            rgba[1] = argb[2];
            rgba[2] = argb[3];
            rgba[3] = argb[0];
        }
    }
    return image;
}

}  // namespace quivera
