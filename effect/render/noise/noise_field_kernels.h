// What the noise field's reference code (noise_field.cpp) shares with its vector twins
// (noise_field_sse2.cpp, noise_field_avx2.cpp, noise_field_avx512.cpp): the inputs of
// pass 1 and the scalar pieces the vector rows call for their edges and per-row set-up.
#pragma once

#include <cstdint>

#include "effect/render/core/pixel_traits.h"
#include "effect/render/core/plane.h"
#include "effect/render/noise/noise_field.h"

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

// Pass 1 for rows begin to end - 1 of `field`, one implementation per level.
template <class Depth>
using NoiseRows = void (*)(const NoisePassInputs<Depth>& in, std::int32_t begin, std::int32_t end,
                           const Plane<float>& field);

namespace noise_sse2 {
template <class Depth>
void Rows(const NoisePassInputs<Depth>& in, std::int32_t begin, std::int32_t end,
          const Plane<float>& field);
// DetPow(x[k], y[k]) into out[k] for every k < count, as the rows compute it (for tests).
void Pow(const float* x, const float* y, float* out, std::int32_t count);
}  // namespace noise_sse2
namespace noise_avx2 {
template <class Depth>
void Rows(const NoisePassInputs<Depth>& in, std::int32_t begin, std::int32_t end,
          const Plane<float>& field);
// DetPow(x[k], y[k]) into out[k] for every k < count, as the rows compute it (for tests).
void Pow(const float* x, const float* y, float* out, std::int32_t count);
}  // namespace noise_avx2
namespace noise_avx512 {
template <class Depth>
void Rows(const NoisePassInputs<Depth>& in, std::int32_t begin, std::int32_t end,
          const Plane<float>& field);
// DetPow(x[k], y[k]) into out[k] for every k < count, as the rows compute it (for tests).
void Pow(const float* x, const float* y, float* out, std::int32_t count);
}  // namespace noise_avx512

}  // namespace quivera
