// What differs between the three pixel depths the renderer serves. Every per-depth
// operation is one algorithm over one of these tables.
//
// Pixels are four channels: alpha, red, green, blue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/render/image_view.h"

namespace quivera {

constexpr int kChannelsPerPixel = 4;

namespace pixel_traits_detail {

// Integer channels: truncation toward zero, clamped into the channel type first so that
// no conversion ever sees a value the type cannot hold (or a NaN).
template <class Channel, int kMax>
struct TruncatingChannel {
    // The largest channel value, where Truncate saturates.
    static constexpr float kTruncateMax = static_cast<float>(kMax);
    static Channel Truncate(float value) {
        if (!(value > 0.0f)) return 0;
        if (value >= static_cast<float>(kMax)) return static_cast<Channel>(kMax);
        return static_cast<Channel>(value);
    }
    static Channel Truncate(double value) {
        if (!(value > 0.0)) return 0;
        if (value >= static_cast<double>(kMax)) return static_cast<Channel>(kMax);
        return static_cast<Channel>(value);
    }
};

}  // namespace pixel_traits_detail

struct Depth8 : pixel_traits_detail::TruncatingChannel<std::uint8_t, 255> {
    using Channel = std::uint8_t;
    static constexpr std::uint8_t kBytesPerChannel = 1;
    static constexpr bool kIntegerChannels = true;
    static constexpr float kFullScale = 255.0f;
    // Weights the noise by alpha and mask: 1/255 in single precision.
    static constexpr float kReciprocal = 0.00392156886f;
    // The heat blur works on channels scaled to 0..1 in double precision.
    static constexpr double kBlurLoadScale = 0.00392156862745098;
    static constexpr double kBlurStoreScale = 255.0;
};

// 16-bit channels run from 0 to 32768, but full scale is taken as 32767.
struct Depth16 : pixel_traits_detail::TruncatingChannel<std::uint16_t, 65535> {
    using Channel = std::uint16_t;
    static constexpr std::uint8_t kBytesPerChannel = 2;
    static constexpr bool kIntegerChannels = true;
    static constexpr float kFullScale = 32767.0f;
    static constexpr float kReciprocal = 3.05185094e-05f;
    static constexpr double kBlurLoadScale = 1.0 / 32767.0;
    static constexpr double kBlurStoreScale = 32767.0;
};

struct DepthFloat {
    using Channel = float;
    static constexpr std::uint8_t kBytesPerChannel = 4;
    static constexpr bool kIntegerChannels = false;
    static constexpr float kFullScale = 1.0f;
    static constexpr float kReciprocal = 1.0f;
    static constexpr double kBlurLoadScale = 1.0;
    static constexpr double kBlurStoreScale = 1.0;
    static float Truncate(float value) { return value; }
    static float Truncate(double value) { return static_cast<float>(value); }
};

template <class Depth>
constexpr std::int64_t BytesPerPixel() {
    return kChannelsPerPixel * static_cast<std::int64_t>(sizeof(typename Depth::Channel));
}

// A view the renderer may read or write: pixels present, a positive size, this depth,
// rows long enough for their pixels and channels aligned for their type. Anything else is
// treated as an image without pixels.
template <class Depth>
bool IsUsableView(const ImageView& view) {
    using Channel = typename Depth::Channel;
    return view.pixels != nullptr && view.width > 0 && view.height > 0 &&
           view.bytes_per_channel == Depth::kBytesPerChannel &&
           view.row_bytes >= view.width * BytesPerPixel<Depth>() &&
           view.row_bytes % static_cast<std::int32_t>(sizeof(Channel)) == 0 &&
           reinterpret_cast<std::uintptr_t>(view.pixels) % alignof(Channel) == 0;
}

// Read access to an image with the rules the renderer needs for reads outside it.
template <class Depth>
class PixelSource {
public:
    using Channel = typename Depth::Channel;

    explicit PixelSource(const ImageView& view) {
        if (!IsUsableView<Depth>(view)) return;
        base_ = static_cast<const unsigned char*>(view.pixels);
        rowBytes_ = view.row_bytes;
        width_ = view.width;
        height_ = view.height;
    }

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    bool empty() const { return width_ == 0; }
    std::int32_t rowBytes() const { return rowBytes_; }

    // The pixel at (column, row), which must lie inside the image.
    const Channel* Pixel(std::int32_t column, std::int32_t row) const {
        return reinterpret_cast<const Channel*>(base_ + row * rowBytes_ +
                                                column * BytesPerPixel<Depth>());
    }

    const Channel* Row(std::int32_t row) const {
        return reinterpret_cast<const Channel*>(base_ + row * rowBytes_);
    }

    // Outside the image a pixel is transparent black.
    const Channel* PixelOrTransparent(std::int32_t column, std::int32_t row) const {
        if (column < 0 || row < 0 || column >= width_ || row >= height_) return kTransparent;
        return Pixel(column, row);
    }

    // Outside the image the nearest edge pixel repeats; an image without pixels reads as
    // transparent black everywhere.
    const Channel* PixelClamped(std::int32_t column, std::int32_t row) const {
        if (empty()) return kTransparent;
        return Pixel(Clamp(column, width_ - 1), Clamp(row, height_ - 1));
    }

private:
    static std::int32_t Clamp(std::int32_t value, std::int32_t last) {
        return value < 0 ? 0 : (value > last ? last : value);
    }

    static constexpr Channel kTransparent[kChannelsPerPixel] = {};

    const unsigned char* base_ = nullptr;
    std::int64_t rowBytes_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

// The first channel of row `row` of a view the caller knows to be usable.
template <class Depth>
typename Depth::Channel* RowOf(const ImageView& view, std::int32_t row) {
    return reinterpret_cast<typename Depth::Channel*>(
        static_cast<unsigned char*>(view.pixels) + static_cast<std::int64_t>(row) * view.row_bytes);
}

}  // namespace quivera
