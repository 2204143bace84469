// Copies an image into a buffer of another size: the output's geometry when the output
// may grow beyond the layer ("Clip Bounds" off).
#pragma once

#include <cstdint>

#include "effect/render/image_view.h"

namespace quivera {

// Copies `source` into `destination`, whose pixels are already zero: destination pixel
// (j, i) takes source pixel (j + originX, i + originY) where that lies inside the source,
// so the layer lands where the output's origin puts it, whatever region the host asked
// for. (Our own pre-render grows the output evenly, where this is the centred copy.)
// Every other destination pixel keeps its zero. A source the renderer cannot read copies
// nothing.
template <class Depth>
void Relayout(const ImageView& source, const ImageView& destination, std::int32_t originX,
              std::int32_t originY);

// For a destination at least as large as `source` both ways, sets the origin that centres
// the source in it: source row 0 lands on row (T.height - S.height) / 2, column 0 on
// column (T.width - S.width) / 2. Leaves the origin alone otherwise.
void CentredOrigin(const ImageView& source, const ImageView& destination, std::int32_t& originX,
                   std::int32_t& originY);

}  // namespace quivera
