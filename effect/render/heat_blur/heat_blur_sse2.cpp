// The heat blur and the heat-map smoothing for SSE2: heat_blur_vector.h at this level.
#include "effect/render/heat_blur/heat_blur_kernels.h"

// Everything after simd_target_begin_sse2.h is compiled for this level; the order matters.
// clang-format off
#include "effect/render/simd/simd_target_begin_sse2.h"
#include "effect/render/simd/simd_sse2.h"
#include "effect/render/heat_blur/heat_blur_vector.h"

// clang-format on

namespace quivera {

namespace heat_sse2 {

void SmoothHeatMap(const float* heatMap, float* smoothed, std::int32_t width, std::int32_t height,
                   float heatSoftness) {
    VectorSmoothHeatMap(heatMap, smoothed, width, height, heatSoftness);
}

template <class Depth>
bool ApplyHeatBlur(const ImageView& displaced, const ImageView& destination,
                   const float* smoothedHeat) {
    return VectorApplyHeatBlur<simd_sse2::Level, Depth>(displaced, destination, smoothedHeat);
}

template bool ApplyHeatBlur<Depth8>(const ImageView&, const ImageView&, const float*);
template bool ApplyHeatBlur<Depth16>(const ImageView&, const ImageView&, const float*);
template bool ApplyHeatBlur<DepthFloat>(const ImageView&, const ImageView&, const float*);

}  // namespace heat_sse2

}  // namespace quivera

#include "effect/render/simd/simd_target_end.h"
