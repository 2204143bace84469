/*
 * Copies the rows of a source image into a pre-zeroed destination of another size at an origin
 * offset, one band of rows per worker through RunPass. It also computes the origin that centres a
 * smaller source in a larger destination. Relayout clips the column range once, then copies each
 * row's overlapping span with one memcpy.
 */
#include "effect/render/core/relayout.h"

#include <algorithm>
#include <cstring>

#include "effect/render/core/pixel_traits.h"
#include "effect/render/schedule/render_pass.h"

namespace quivera {

template <class Depth>
void Relayout(const ImageView& source, const ImageView& destination, std::int32_t originX,
              std::int32_t originY) {
    const PixelSource<Depth> from(source);
    if (from.empty() || !IsUsableView<Depth>(destination)) return;
    const std::int64_t bytesPerPixel = BytesPerPixel<Depth>();
    const std::int32_t width = destination.width;
    const std::int32_t height = destination.height;

    // Columns of the destination whose source column lies inside the source.
    const std::int64_t first = originX < 0 ? -std::int64_t{originX} : 0;
    // Clip at the source's right edge: destination width 10, source width 8 and originX 3 give end
    // 5, so destination columns 0 to 4 read source columns 3 to 7.
    const std::int64_t end = std::min<std::int64_t>(width, std::int64_t{from.width()} - originX);
    // No column overlaps the source, so there is nothing to copy and end - first would not be a
    // positive length.
    if (first >= end) return;
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t i = band.begin; i < band.end; ++i) {
                const std::int64_t row = std::int64_t{i} + originY;
                if (row < 0) continue;
                if (row >= from.height()) break;  // every later row lies below the source too
                std::memcpy(RowOf<Depth>(destination, i) + first * kChannelsPerPixel,
                            from.Pixel(static_cast<std::int32_t>(first + originX),
                                       static_cast<std::int32_t>(row)),
                            static_cast<std::size_t>((end - first) * bytesPerPixel));
            }
            return true;
        },
        height);
}

void CentredOrigin(const ImageView& source, const ImageView& destination, std::int32_t& originX,
                   std::int32_t& originY) {
    if (source.width <= 0 || source.height <= 0 || destination.width < source.width ||
        destination.height < source.height)
        return;
    // Negated because destination pixel (j, i) reads source (j + originX, i + originY): 100 wide
    // over 80 gives originX -10, so source column 0 lands on column 10.
    originX = -((destination.width - source.width) / 2);
    originY = -((destination.height - source.height) / 2);
}

template void Relayout<Depth8>(const ImageView&, const ImageView&, std::int32_t, std::int32_t);
template void Relayout<Depth16>(const ImageView&, const ImageView&, std::int32_t, std::int32_t);
template void Relayout<DepthFloat>(const ImageView&, const ImageView&, std::int32_t, std::int32_t);

}  // namespace quivera
