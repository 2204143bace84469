// Everything the renderer needs to know about the frame being rendered, filled by the
// smart-render driver before each render.
#pragma once

#include <cstdint>

#include "effect/render/image_view.h"

namespace quivera {

struct FrameContext {
    ImageView input;
    ImageView output;
    float downsample_x_divisor = 1.0f;  // inverse of the host's downsample factor: 2 at half
    float downsample_y_divisor = 1.0f;
    std::int32_t output_origin_x = 0;  // the output buffer's origin as the host reports it
    std::int32_t output_origin_y = 0;
    float inverse_pixel_aspect = 1.0f;
    std::uint8_t bytes_per_channel = 1;
};

}  // namespace quivera
