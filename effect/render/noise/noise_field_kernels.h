// What the noise field's reference code (noise_field.cpp) shares with its vector kernels
// (noise_field_vector.cpp, compiled once per level): the inputs of pass 1, the scalar
// pieces the vector rows call for their edges and per-row set-up, and the table of each
// level's kernels.
#pragma once

#include <cstdint>
#include <type_traits>

#include "effect/render/core/pixel_traits.h"
#include "effect/render/core/plane.h"
#include "effect/render/noise/noise_field.h"
#include "effect/render/simd/simd_dispatch.h"

namespace quivera {

// What pass 1 needs besides the point: the sources of the weights and the frame's values.
template <class Depth>
struct NoisePassInputs {
    const NoiseFrameValues& values;
    const RenderSettings& settings;
    PixelSource<Depth> input;
    PixelSource<Depth> mask;
    bool weighByMask;
};

namespace noise_detail {

// floor(x) of a finite x, and its lattice cell modulo 256.
float FloorAndCell(float x, std::int32_t& cell);

float Fade(float t);

// The permutation's hashes of a cell's eight corners, in the order of ImprovedNoise3's
// terms: (0,0,0), (1,0,0), (0,1,0), (1,1,0), then the same four one step along z.
void CornerHashes(std::int32_t X, std::int32_t Y, std::int32_t Z, std::int32_t hash[8]);

// The noise-space row of field row i.
float RowCoordinate(const NoiseFrameValues& values, std::int32_t i);

// Pass 1 for one pixel at noise-space row `y`: the reference.
template <class Depth>
float PixelNoise(const NoisePassInputs<Depth>& in, float y, std::int32_t j, std::int32_t i);

}  // namespace noise_detail

// Pass 1 for rows begin to end - 1 of `field`.
template <class Depth>
using NoiseRows = void (*)(const NoisePassInputs<Depth>& in, std::int32_t begin, std::int32_t end,
                           const Plane<float>& field);

// The vector kernels of one level.
struct NoiseKernels {
    NoiseRows<Depth8> rows8;
    NoiseRows<Depth16> rows16;
    NoiseRows<DepthFloat> rowsFloat;

    template <class Depth>
    NoiseRows<Depth> Rows() const {
        if constexpr (std::is_same<Depth, Depth8>::value)
            return rows8;
        else if constexpr (std::is_same<Depth, Depth16>::value)
            return rows16;
        else
            return rowsFloat;
    }
};

// Every level's kernels, and its DetPow as the rows compute it (for tests): DetPow(x[k],
// y[k]) into out[k] for every k < count.
#define QUIVERA_NOISE_KERNELS(enumerator, name, target)                           \
    namespace noise_##name {                                                      \
        extern const NoiseKernels kKernels;                                       \
        void Pow(const float* x, const float* y, float* out, std::int32_t count); \
    }
QUIVERA_SIMD_VECTOR_LEVELS(QUIVERA_NOISE_KERNELS)
#undef QUIVERA_NOISE_KERNELS

// The kernels of `level`; null for the scalar reference.
inline const NoiseKernels* NoiseKernelsFor(SimdLevel level) {
#define QUIVERA_NOISE_TABLE(enumerator, name, target) &noise_##name::kKernels,
    static constexpr const NoiseKernels* kTables[] = {
        QUIVERA_SIMD_VECTOR_LEVELS(QUIVERA_NOISE_TABLE)};
#undef QUIVERA_NOISE_TABLE
    return VectorKernels(kTables, level);
}

}  // namespace quivera
