// Small owned images for the renderer's tests, with optional row padding filled with a
// marker byte so that tests can check that nothing writes past a row's pixels.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "effect/render/core/pixel_traits.h"
#include "effect/render/image_view.h"
#include "effect/render/render_settings.h"
#include "tests/support/default_render_settings.h"

namespace quivera {

constexpr unsigned char kPaddingMarker = 0xCD;

template <class Depth>
class TestImage {
public:
    using Channel = typename Depth::Channel;

    TestImage(std::int32_t width, std::int32_t height, std::int32_t paddingBytes = 0)
        : width_(width),
          height_(height),
          rowBytes_(static_cast<std::int32_t>(width * BytesPerPixel<Depth>()) + paddingBytes),
          // Held in elements of the channel type, so the pixels are aligned for it.
          storage_((static_cast<std::size_t>(rowBytes_) * height + sizeof(Channel) - 1) /
                       sizeof(Channel) +
                   1) {
        std::memset(storage_.data(), kPaddingMarker, storage_.size() * sizeof(Channel));
        Fill(Channel{}, Channel{}, Channel{}, Channel{});
    }

    ImageView view() {
        ImageView v;
        v.row_bytes = rowBytes_;
        v.bytes_per_channel = Depth::kBytesPerChannel;
        v.width = width_;
        v.height = height_;
        v.pixels = storage_.data();
        return v;
    }

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }

    Channel* at(std::int32_t column, std::int32_t row) {
        return reinterpret_cast<Channel*>(reinterpret_cast<unsigned char*>(storage_.data()) +
                                          static_cast<std::int64_t>(row) * rowBytes_) +
               column * kChannelsPerPixel;
    }
    const Channel* at(std::int32_t column, std::int32_t row) const {
        return const_cast<TestImage*>(this)->at(column, row);
    }

    void Set(std::int32_t column, std::int32_t row, Channel a, Channel r, Channel g, Channel b) {
        Channel* p = at(column, row);
        p[0] = a;
        p[1] = r;
        p[2] = g;
        p[3] = b;
    }

    void Fill(Channel a, Channel r, Channel g, Channel b) {
        for (std::int32_t i = 0; i < height_; ++i)
            for (std::int32_t j = 0; j < width_; ++j) Set(j, i, a, r, g, b);
    }

    // True when every byte past the pixels of every row still holds the marker.
    bool PaddingIntact() const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(storage_.data());
        const std::int64_t used = width_ * BytesPerPixel<Depth>();
        for (std::int32_t i = 0; i < height_; ++i)
            for (std::int64_t b = used; b < rowBytes_; ++b)
                if (bytes[i * static_cast<std::int64_t>(rowBytes_) + b] != kPaddingMarker)
                    return false;
        return true;
    }

    // The pixel bytes only, row after row.
    std::vector<unsigned char> PixelBytes() const {
        std::vector<unsigned char> out;
        const auto* bytes = reinterpret_cast<const unsigned char*>(storage_.data());
        const std::int64_t used = width_ * BytesPerPixel<Depth>();
        for (std::int32_t i = 0; i < height_; ++i)
            out.insert(out.end(), bytes + i * static_cast<std::int64_t>(rowBytes_),
                       bytes + i * static_cast<std::int64_t>(rowBytes_) + used);
        return out;
    }

private:
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t rowBytes_;
    std::vector<Channel> storage_;
};

}  // namespace quivera
