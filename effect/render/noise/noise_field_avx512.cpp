// Pass 1 of the noise field for AVX512: noise_field_vector.h at this level's width.
#include "effect/render/noise/noise_field_kernels.h"

// Everything after simd_target_begin_avx512.h is compiled for this level; the order matters.
// clang-format off
#include "effect/render/simd/simd_target_begin_avx512.h"
#include "effect/render/simd/simd_avx512.h"
#include "effect/render/simd/det_math_vector.h"
#include "effect/render/noise/noise_field_vector.h"

// clang-format on

namespace quivera {

namespace noise_avx512 {

template <class Depth>
void Rows(const NoisePassInputs<Depth>& in, std::int32_t begin, std::int32_t end,
          const Plane<float>& field) {
    VectorNoiseRows<simd_avx512::Level, Depth>(in, begin, end, field);
}

void Pow(const float* x, const float* y, float* out, std::int32_t count) {
    using V = simd_avx512::Level;
    std::int32_t k = 0;
    for (; k + V::kFloats <= count; k += V::kFloats)
        V::Store(out + k, VectorPow<V>(V::Load(x + k), V::Load(y + k)));
    for (; k < count; ++k) out[k] = DetPow(x[k], y[k]);
}

template void Rows<Depth8>(const NoisePassInputs<Depth8>&, std::int32_t, std::int32_t,
                           const Plane<float>&);
template void Rows<Depth16>(const NoisePassInputs<Depth16>&, std::int32_t, std::int32_t,
                            const Plane<float>&);
template void Rows<DepthFloat>(const NoisePassInputs<DepthFloat>&, std::int32_t, std::int32_t,
                               const Plane<float>&);

}  // namespace noise_avx512

}  // namespace quivera

#include "effect/render/simd/simd_target_end.h"
