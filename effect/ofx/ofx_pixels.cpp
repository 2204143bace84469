/*
 * Copies pixels between OpenFX host images and the renderer's top-down ARGB views. ImportArea
 * allocates a zeroed buffer the size of the area and picks an Import by channel depth. Import
 * copies only the part of the area the source covers, flipping rows and unpremultiplying where
 * needed, then converts to the world scale and reorders RGBA to ARGB. ExportArea picks an Export
 * the same way, which reverses each step for the window's pixels and zero-fills those the render
 * did not cover. The render code checks each host image with IsAddressable before either copy.
 */
#include "effect/ofx/ofx_pixels.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "effect/render/core/pixel_traits.h"

namespace quivera::ofx {

namespace {

// Per depth: the host's channel type and scale, and the conversions of the header.
template <class Depth>
struct HostChannels;

// At 8 bits the OpenFX and world scales are both 0 to 255, so values pass through unchanged.
template <>
struct HostChannels<Depth8> {
    using Channel = std::uint8_t;
    static constexpr std::uint32_t kMax = 255;
    static Channel In(Channel f) { return f; }
    static Channel Out(Channel w) { return w; }
};

template <>
struct HostChannels<Depth16> {
    using Channel = std::uint16_t;
    static constexpr std::uint32_t kMax = 65535;
    // Rounds up so the ends meet: In(65535) = (65535*32768 + 32767) / 65535 = 32768, In(1) = 65535
    // / 65535 = 1, and In(0) = 0. The largest product fits in 32 bits.
    static Channel In(Channel f) { return static_cast<Channel>((f * 32768u + 32767u) / 65535u); }
    static Channel Out(Channel w) {
        // Values above the world's 32768 are clamped, so they come out as 65535 and the product
        // stays within 32 bits; Out(16384) = (16384*65535 + 16384) / 32768 = 32768.
        const std::uint32_t v = std::min<std::uint32_t>(w, 32768u);
        return static_cast<Channel>((v * 65535u + 16384u) / 32768u);
    }
};

template <>
struct HostChannels<DepthFloat> {
    using Channel = float;
    static float In(float f) { return f; }
    static float Out(float w) { return w; }
};

// Straight colour from premultiplied, in the host's scale.
template <class Depth>
void Unpremultiply(typename HostChannels<Depth>::Channel (&rgba)[4]) {
    using H = HostChannels<Depth>;
    if constexpr (std::is_same_v<Depth, DepthFloat>) {
        const float a = rgba[3];
        for (int c = 0; c < 3; ++c) rgba[c] = a > 0.0f ? rgba[c] / a : 0.0f;
    } else {
        const std::uint64_t a = rgba[3];
        for (int c = 0; c < 3; ++c) {
            // Clamped at max because a malformed premultiplied colour can exceed its alpha.
            // Example at 8 bits: c = 64, a = 128 gives (16320 + 64) / 128 = 128.
            const std::uint64_t v = a == 0 ? 0 : (rgba[c] * std::uint64_t{H::kMax} + a / 2) / a;
            rgba[c] = static_cast<typename H::Channel>(std::min<std::uint64_t>(v, H::kMax));
        }
    }
}

template <class Depth>
void Premultiply(typename HostChannels<Depth>::Channel (&rgba)[4]) {
    using H = HostChannels<Depth>;
    if constexpr (std::is_same_v<Depth, DepthFloat>) {
        for (int c = 0; c < 3; ++c) rgba[c] = rgba[c] * rgba[3];
    } else {
        const std::uint64_t a = rgba[3];
        for (int c = 0; c < 3; ++c)
            rgba[c] = static_cast<typename H::Channel>((rgba[c] * a + H::kMax / 2) / H::kMax);
    }
}

// Rows are counted from bounds.y1, and the signed offset also lets a negative rowBytes walk
// top-down rows.
std::uint8_t* HostRow(const HostImage& image, int y) {
    return static_cast<std::uint8_t*>(image.data) +
           static_cast<std::ptrdiff_t>(y - image.bounds.y1) * image.rowBytes;
}

std::uint8_t* ViewRow(const ImageView& view, int row) {
    return static_cast<std::uint8_t*>(view.pixels) +
           static_cast<std::ptrdiff_t>(row) * view.row_bytes;
}

template <class Depth>
void Import(const HostImage& source, const RectI& area, const ImageView& view) {
    using H = HostChannels<Depth>;
    using Channel = typename H::Channel;
    // Pixels of the area outside the source's bounds are never written, so they keep the zeros
    // ImportArea filled them with.
    const RectI covered = Intersection(source.bounds, area);
    if (IsEmpty(covered)) return;
    const bool premultiplied = source.premultiplication == Premultiplication::Premultiplied;
    for (int y = covered.y1; y < covered.y2; ++y) {
        const auto* from =
            reinterpret_cast<const Channel*>(HostRow(source, y)) +
            static_cast<std::ptrdiff_t>(covered.x1 - source.bounds.x1) * source.components;
        // Rows of the view run top-down from the area's top edge.
        auto* to = reinterpret_cast<Channel*>(ViewRow(view, area.y2 - 1 - y)) +
                   static_cast<std::ptrdiff_t>(covered.x1 - area.x1) * 4;
        for (int x = covered.x1; x < covered.x2; ++x, from += source.components, to += 4) {
            Channel rgba[4];
            if (source.components == 1) {
                // An alpha-only pixel has one channel, so premultiplication does not apply; it
                // becomes grey with matching alpha.
                rgba[0] = rgba[1] = rgba[2] = rgba[3] = from[0];
            } else {
                std::memcpy(rgba, from, sizeof rgba);
                if (premultiplied) Unpremultiply<Depth>(rgba);
            }
            // Writes the host's RGBA in ARGB order, converting each channel to the world scale.
            to[0] = H::In(rgba[3]);
            to[1] = H::In(rgba[0]);
            to[2] = H::In(rgba[1]);
            to[3] = H::In(rgba[2]);
        }
    }
}

template <class Depth>
void Export(const ImageView& rendered, const RectI& renderedArea, const HostImage& destination,
            const RectI& window) {
    using H = HostChannels<Depth>;
    using Channel = typename H::Channel;
    const RectI target = Intersection(destination.bounds, window);
    if (IsEmpty(target)) return;
    // When the render covers nothing, Intersection returns the zero rectangle, so no row counts as
    // rendered and the whole target is zero-filled.
    const RectI source = Intersection(target, renderedArea);
    const bool premultiply = destination.premultiplication == Premultiplication::Premultiplied;
    for (int y = target.y1; y < target.y2; ++y) {
        auto* to = reinterpret_cast<Channel*>(HostRow(destination, y)) +
                   static_cast<std::ptrdiff_t>(target.x1 - destination.bounds.x1) * 4;
        const bool rowRendered = y >= source.y1 && y < source.y2;
        const Channel* from =
            rowRendered
                ? reinterpret_cast<const Channel*>(ViewRow(rendered, renderedArea.y2 - 1 - y))
                : nullptr;
        for (int x = target.x1; x < target.x2; ++x, to += 4) {
            if (!rowRendered || x < source.x1 || x >= source.x2) {
                std::memset(to, 0, 4 * sizeof(Channel));
                continue;
            }
            // Columns are offset from renderedArea.x1, because the rendered view starts at the
            // area's left edge and not at the target's.
            const Channel* argb = from + static_cast<std::ptrdiff_t>(x - renderedArea.x1) * 4;
            // Reorders ARGB back to the host's RGBA while converting each channel to the host
            // scale.
            Channel rgba[4] = {H::Out(argb[1]), H::Out(argb[2]), H::Out(argb[3]), H::Out(argb[0])};
            if (premultiply) Premultiply<Depth>(rgba);
            std::memcpy(to, rgba, sizeof rgba);
        }
    }
}

}  // namespace

bool IsEmpty(const RectI& r) {
    return !(r.x1 < r.x2 && r.y1 < r.y2);
}

RectI Intersection(const RectI& a, const RectI& b) {
    RectI r{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
    // Any empty overlap becomes the zero rectangle, so callers never compute offsets from inverted
    // corners.
    if (IsEmpty(r)) r = RectI{0, 0, 0, 0};
    return r;
}

bool IsAddressable(const HostImage& image) {
    if (image.bytesPerChannel != 1 && image.bytesPerChannel != 2 && image.bytesPerChannel != 4)
        return false;
    if (image.components != 4 && image.components != 1) return false;
    // An image with empty bounds is accepted even without data, since no pixel will be read or
    // written.
    if (IsEmpty(image.bounds)) return true;  // nothing to address
    if (!image.data) return false;
    const std::int64_t width = std::int64_t{image.bounds.x2} - image.bounds.x1;
    const std::int64_t height = std::int64_t{image.bounds.y2} - image.bounds.y1;
    const std::int64_t pixelBytes = std::int64_t{image.components} * image.bytesPerChannel;
    const std::int64_t rowBytes =
        image.rowBytes < 0 ? -std::int64_t{image.rowBytes} : image.rowBytes;
    // A row stride that is a whole number of channels keeps every row's channels aligned.
    if (rowBytes < width * pixelBytes || rowBytes % image.bytesPerChannel != 0) return false;
    // The whole image must lie within the address space, wherever its rows run.
    constexpr std::int64_t kLimit = std::numeric_limits<std::ptrdiff_t>::max() / 2;
    // Checked by division, so that height times stride cannot overflow while staying within half
    // the largest pointer difference.
    if (height > kLimit / std::max<std::int64_t>(rowBytes, 1)) return false;
    return reinterpret_cast<std::uintptr_t>(image.data) % image.bytesPerChannel == 0;
}

ArgbImage ImportArea(const HostImage& source, const RectI& area) {
    ArgbImage image;
    if (IsEmpty(area)) return image;
    const std::int64_t width = std::int64_t{area.x2} - area.x1;
    const std::int64_t height = std::int64_t{area.y2} - area.y1;
    const std::int64_t rowBytes = width * 4 * source.bytesPerChannel;
    // The stride must fit the view's 32-bit row_bytes, and the whole buffer must stay below half
    // of size_t, or allocation is refused with bad_alloc.
    if (rowBytes > std::numeric_limits<std::int32_t>::max() ||
        static_cast<std::uint64_t>(height) >
            std::numeric_limits<std::size_t>::max() / 2 / static_cast<std::uint64_t>(rowBytes))
        throw std::bad_alloc();
    // Zero-filled, so every pixel the source does not cover reads as transparent black.
    image.bytes.assign(static_cast<std::size_t>(rowBytes * height), 0);
    image.view.row_bytes = static_cast<std::int32_t>(rowBytes);
    image.view.bytes_per_channel = static_cast<std::uint8_t>(source.bytesPerChannel);
    image.view.width = static_cast<std::int32_t>(width);
    image.view.height = static_cast<std::int32_t>(height);
    image.view.pixels = image.bytes.data();
    switch (source.bytesPerChannel) {
        case 1:
            Import<Depth8>(source, area, image.view);
            break;
        case 2:
            Import<Depth16>(source, area, image.view);
            break;
        case 4:
            Import<DepthFloat>(source, area, image.view);
            break;
        default:
            break;
    }
    return image;
}

void ExportArea(const ImageView& rendered, const RectI& renderedArea, const HostImage& destination,
                const RectI& window) {
    // Any depth other than 1, 2 or 4 bytes leaves the destination untouched.
    switch (destination.bytesPerChannel) {
        case 1:
            Export<Depth8>(rendered, renderedArea, destination, window);
            break;
        case 2:
            Export<Depth16>(rendered, renderedArea, destination, window);
            break;
        case 4:
            Export<DepthFloat>(rendered, renderedArea, destination, window);
            break;
        default:
            break;
    }
}

}  // namespace quivera::ofx
