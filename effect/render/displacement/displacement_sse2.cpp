// The displacement pass's row for SSE2: displacement_vector.h at this level.
#include "effect/render/displacement/displacement_kernels.h"

// Everything after simd_target_begin_sse2.h is compiled for this level; the order matters.
// clang-format off
#include "effect/render/simd/simd_target_begin_sse2.h"
#include "effect/render/simd/det_math_vector.h"
#include "effect/render/displacement/displacement_vector.h"

// clang-format on

namespace quivera {

namespace displacement_sse2 {

template <class Depth>
void Row(const PixelSource<Depth>& source, const float* field, std::int32_t i,
         typename Depth::Channel* out, float* heat, std::int32_t width,
         const DisplacementValues& values) {
    VectorDisplaceRow<Depth>(source, field, i, out, heat, width, values);
}

template void Row<Depth8>(const PixelSource<Depth8>&, const float*, std::int32_t, Depth8::Channel*,
                          float*, std::int32_t, const DisplacementValues&);
template void Row<Depth16>(const PixelSource<Depth16>&, const float*, std::int32_t,
                           Depth16::Channel*, float*, std::int32_t, const DisplacementValues&);
template void Row<DepthFloat>(const PixelSource<DepthFloat>&, const float*, std::int32_t,
                              DepthFloat::Channel*, float*, std::int32_t,
                              const DisplacementValues&);

}  // namespace displacement_sse2

}  // namespace quivera

#include "effect/render/simd/simd_target_end.h"
