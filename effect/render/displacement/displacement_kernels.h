// What the displacement pass's reference code (displacement.cpp) shares with its vector
// kernels (displacement_vector.cpp, compiled once per level): the reference for one pixel
// and one row, which the vector rows use for their edges, and the table of each level's
// kernels.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "effect/render/core/heat_value.h"
#include "effect/render/displacement/displacement.h"
#include "effect/render/simd/simd_dispatch.h"

namespace quivera {

namespace displacement_detail {

// The noise field never holds NaN, but a clamp that sends NaN to 0 costs nothing and
// keeps any position derived from it finite.
inline float ClampDisplacement(float v) {
    if (v > 1.0f) return 1.0f;
    if (v < -1.0f) return -1.0f;
    return v == v ? v : 0.0f;
}

// The channels of one pixel once its source pixel is in `out`: the noise pattern's gray or
// the opaque alpha.
//
// A float NaN, from the input or made by blending infinities, is written as the one quiet
// NaN: IEEE 754 leaves the sign and payload of a NaN result to the implementation, and the
// compiler may swap an addition's operands, so these bits would otherwise differ between
// kernels and builds.
template <class Depth>
inline void FinishPixel(float d, const DisplacementValues& values, typename Depth::Channel* out) {
    using Channel = typename Depth::Channel;
    if constexpr (!Depth::kIntegerChannels) {
        for (int k = 0; k < kChannelsPerPixel; ++k)
            if (out[k] != out[k]) out[k] = std::numeric_limits<float>::quiet_NaN();
    }
    const Channel opaque = Depth::Truncate(Depth::kFullScale);
    if (values.noisePattern) {
        const Channel gray = Depth::Truncate((d + 1.0f) * 0.5f * Depth::kFullScale);
        out[0] = opaque;
        out[1] = gray;
        out[2] = gray;
        out[3] = gray;
    } else if (values.overrideAlpha) {
        out[0] = opaque;
    }
}

// The pass for one pixel.
template <class Depth>
inline void DisplacePixel(const PixelSource<Depth>& source, float v, std::int32_t j, std::int32_t i,
                          typename Depth::Channel* out, float* heat,
                          const DisplacementValues& values) {
    const float d = ClampDisplacement(values.negateNoise ? -v : v);
    if (values.displace) {
        const float move = d * values.displacementScale;
        SamplePixel<Depth>(source, static_cast<float>(j) + move, static_cast<float>(i) + move, out);
    } else {
        const typename Depth::Channel* in = source.PixelClamped(j, i);
        for (int k = 0; k < kChannelsPerPixel; ++k) out[k] = in[k];
    }
    if (heat != nullptr) *heat = HeatValue(d, values.heatBias, values.scaledHeatAmount);
    FinishPixel<Depth>(d, values, out);
}

template <class Depth>
inline void DisplaceRowScalar(const PixelSource<Depth>& source, const float* field, std::int32_t i,
                              typename Depth::Channel* out, float* heat, std::int32_t width,
                              const DisplacementValues& values) {
    for (std::int32_t j = 0; j < width; ++j)
        DisplacePixel<Depth>(source, field[j], j, i, out + j * kChannelsPerPixel,
                             heat != nullptr ? heat + j : nullptr, values);
}

// Instantiated once, in displacement.cpp, for every processor (see SamplePixel):
// QUIVERA_DISPLACEMENT_REFERENCE(extern, Depth) declares, (, Depth) defines.
#define QUIVERA_DISPLACEMENT_REFERENCE(prefix, Depth)                                           \
    prefix template void FinishPixel<Depth>(float, const DisplacementValues&, Depth::Channel*); \
    prefix template void DisplacePixel<Depth>(const PixelSource<Depth>&, float, std::int32_t,   \
                                              std::int32_t, Depth::Channel*, float*,            \
                                              const DisplacementValues&);                       \
    prefix template void DisplaceRowScalar<Depth>(const PixelSource<Depth>&, const float*,      \
                                                  std::int32_t, Depth::Channel*, float*,        \
                                                  std::int32_t, const DisplacementValues&)
QUIVERA_DISPLACEMENT_REFERENCE(extern, Depth8);
QUIVERA_DISPLACEMENT_REFERENCE(extern, Depth16);
QUIVERA_DISPLACEMENT_REFERENCE(extern, DepthFloat);

}  // namespace displacement_detail

// One row of the pass.
template <class Depth>
using DisplaceRow = void (*)(const PixelSource<Depth>& source, const float* field, std::int32_t i,
                             typename Depth::Channel* out, float* heat, std::int32_t width,
                             const DisplacementValues& values);

// The vector kernels of one level.
struct DisplacementKernels {
    DisplaceRow<Depth8> row8;
    DisplaceRow<Depth16> row16;
    DisplaceRow<DepthFloat> rowFloat;

    template <class Depth>
    DisplaceRow<Depth> Row() const {
        if constexpr (std::is_same<Depth, Depth8>::value)
            return row8;
        else if constexpr (std::is_same<Depth, Depth16>::value)
            return row16;
        else
            return rowFloat;
    }
};

#define QUIVERA_DISPLACEMENT_KERNELS(enumerator, name, target) \
    namespace displacement_##name {                            \
        extern const DisplacementKernels kKernels;             \
    }
QUIVERA_SIMD_VECTOR_LEVELS(QUIVERA_DISPLACEMENT_KERNELS)
#undef QUIVERA_DISPLACEMENT_KERNELS

// The kernels of `level`; null for the scalar reference.
inline const DisplacementKernels* DisplacementKernelsFor(SimdLevel level) {
#define QUIVERA_DISPLACEMENT_TABLE(enumerator, name, target) &displacement_##name::kKernels,
    static constexpr const DisplacementKernels* kTables[] = {
        QUIVERA_SIMD_VECTOR_LEVELS(QUIVERA_DISPLACEMENT_TABLE)};
#undef QUIVERA_DISPLACEMENT_TABLE
    return VectorKernels(kTables, level);
}

}  // namespace quivera
