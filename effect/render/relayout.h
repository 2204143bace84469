// Copies an image into a buffer of another size: the output's geometry when the output
// may grow beyond the layer ("Clip Bounds" off).
#pragma once

#include <cstdint>

#include "image_view.h"

// Copies `source` into `destination`, whose pixels are already zero.
//
// When the destination is at least as large as the source both ways, the source lands
// centred: destination row i holds source row i - (T.height - S.height) / 2 from column
// (T.width - S.width) / 2. Otherwise destination pixel (j, i) takes source pixel
// (j + originX, i + originY) where that lies inside the source. Every other destination
// pixel keeps its zero. A source the renderer cannot read copies nothing.
template <class Depth>
void Relayout(const ImageView& source, const ImageView& destination, std::int32_t originX,
              std::int32_t originY);
