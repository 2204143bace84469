// The four taps and two weights of a bilinear read at a fractional position, shared by
// the noise warp and the displacement sampler.
//
// For a position x with fx = floor(x): c0 = (int)(fx + 0.5) truncated toward zero,
// c1 = c0 + 1, each clamped into [0, width - 1], and the weight ax = x - fx; likewise for
// rows. So positions outside the image repeat its edge, and a position less than one
// pixel left of column 0 reads columns 0 and 1 with weight x + 1.
#pragma once

#include <cstdint>

#include "effect/render/core/det_math.h"

namespace quivera {

struct BilinearTaps {
    std::int32_t c0, c1, r0, r1;
    float ax, ay;
};

namespace bilinear_taps_detail {

// From 2^23 on every float is an integer, so the weight there is 0 and the taps are
// clamped to the edge whatever the position: clamping to +-2^23 changes no result, and
// keeps the integer conversion below in range. NaN goes to the low end.
constexpr float kPositionLimit = 8388608.0f;

inline float ClampPosition(float x) {
    return x >= -kPositionLimit ? (x <= kPositionLimit ? x : kPositionLimit) : -kPositionLimit;
}

inline std::int32_t ClampIndex(std::int32_t index, std::int32_t last) {
    return index < 0 ? 0 : (index > last ? last : index);
}

inline void Axis(float x, std::int32_t size, std::int32_t& i0, std::int32_t& i1, float& weight) {
    x = ClampPosition(x);
    const float floored = DetFloor(x);
    weight = x - floored;
    const std::int32_t first = static_cast<std::int32_t>(floored + 0.5f);
    i0 = ClampIndex(first, size - 1);
    i1 = ClampIndex(first + 1, size - 1);
}

}  // namespace bilinear_taps_detail

// Taps for reading an image of width x height (both at least 1) at (x, y).
inline BilinearTaps MakeBilinearTaps(float x, float y, std::int32_t width, std::int32_t height) {
    BilinearTaps taps;
    bilinear_taps_detail::Axis(x, width, taps.c0, taps.c1, taps.ax);
    bilinear_taps_detail::Axis(y, height, taps.r0, taps.r1, taps.ay);
    return taps;
}

}  // namespace quivera
