// A view of one pixel buffer with explicit geometry. The view never owns the pixels.
//
// Pixels are four channels in the order alpha, red, green, blue, each of
// `bytes_per_channel` bytes: 1 (8-bit), 2 (16-bit, 0 to 32768) or 4 (32-bit float).
#pragma once

#include <cstdint>

namespace quivera {

struct ImageView {
    std::int32_t row_bytes = 0;  // bytes from one row to the next
    std::uint8_t bytes_per_channel = 1;
    std::int32_t width = 0;
    std::int32_t height = 0;
    void* pixels = nullptr;  // first pixel; null when the view is empty

    bool HasPixels() const { return pixels != nullptr; }
};

}  // namespace quivera
