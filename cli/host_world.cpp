/*
 * Sizes and allocates pixel worlds the host owns. RowBytes checks width × 4 channels ×
 * bytesPerChannel plus padding against the record's 32-bit field. Bytes multiplies those row bytes
 * by the height and adds one byte. The constructor clamps negative sizes, makes both checks before
 * it allocates, fills the buffer and points the PF_EffectWorld record at it.
 */
#include "cli/host_world.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "cli/checked_size.h"

namespace quivera {

namespace {

// Row bytes of a world, or false when they do not fit the record's 32-bit field.
bool RowBytes(A_long width, int bytesPerChannel, A_long rowPadding, A_long& rowBytes) {
    // Worked case: width 1920 at 2 bytes per channel gives 1920 × 4 × 2 = 15360, and 15360 row
    // bytes with no padding. Any failing step returns false before rowBytes is touched.
    std::uint64_t pixels = 0, row = 0;
    if (!CheckedProduct({std::max<A_long>(width, 0), 4, bytesPerChannel}, pixels) ||
        !CheckedSum(pixels, static_cast<std::uint64_t>(std::max<A_long>(rowPadding, 0)), row) ||
        row > static_cast<std::uint64_t>(std::numeric_limits<A_long>::max()))
        return false;
    rowBytes = static_cast<A_long>(row);
    return true;
}

}  // namespace

bool HostWorld::Bytes(A_long width, A_long height, int bytesPerChannel, A_long rowPadding,
                      std::uint64_t& bytes) {
    A_long rowBytes = 0;
    std::size_t total = 0;
    // One spare byte so that even an empty world has a valid pointer.
    if (!RowBytes(width, bytesPerChannel, rowPadding, rowBytes) ||
        !CheckedBytes({rowBytes, std::max<A_long>(height, 0)}, total))
        return false;
    bytes = std::uint64_t{total} + 1;
    return true;
}

HostWorld::HostWorld(A_long width, A_long height, int bytesPerChannel, A_long rowPadding,
                     std::uint8_t fill)
    : bytesPerChannel_(bytesPerChannel) {
    width = std::max<A_long>(width, 0);
    height = std::max<A_long>(height, 0);
    std::uint64_t bytes = 0;
    // Bytes gives the buffer size and RowBytes fills world_.rowbytes. Either failing throws rather
    // than returns, so a constructed world always has consistent row bytes and storage.
    if (!Bytes(width, height, bytesPerChannel, rowPadding, bytes) ||
        !RowBytes(width, bytesPerChannel, rowPadding, world_.rowbytes))
        throw std::length_error("a pixel world of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels at " +
                                std::to_string(8 * bytesPerChannel) +
                                " bits per channel is too large for the host");
    world_.width = width;
    world_.height = height;
    bytes_.assign(static_cast<std::size_t>(bytes), fill);
    world_.data = bytes_.data();
    // The extent hint covers the whole world; the origin stays at 0,0 until SetOrigin moves it.
    world_.extent_hint = PF_LRect{0, 0, width, height};
    world_.pix_aspect_ratio = PF_RationalScale{1, 1};
}

}  // namespace quivera
