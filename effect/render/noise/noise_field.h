// The noise field that drives the haze: one float in [-1, 1] per output pixel, fractal
// improved gradient noise over the image plane and time, shaped by a gamma curve, weakened
// by the layer's alpha and the mask layer, and for Smoke and Incendiary warped along its
// own slope.
#pragma once

#include <cstdint>

#include "effect/render/core/frame_buffer.h"
#include "effect/render/image_view.h"
#include "effect/render/render_settings.h"
#include "effect/render/simd/simd_level.h"

namespace quivera {

// Values every noise pass needs, derived once per frame.
struct NoiseFrameValues {
    float cellSize = 1;        // S: noiseScale at this frame's resolution, pixels
    float aspectFactor = 1;    // K: horizontal stretch of noise space
    float gammaExponent = 1;   // G
    float timeCoordinate = 0;  // z: noiseSpeed x time
    float windX = 0;           // drift of the noise, noise-space units
    float windY = 0;
    std::int32_t octaves = 0;  // C
    float offsetX = 0;         // noise origin, pixels
    float offsetY = 0;
};

// `downsampleXDivisor` is the frame's horizontal downsample divisor (2 at half
// resolution); the vertical one plays no part in the noise.
NoiseFrameValues DeriveNoiseFrameValues(const RenderSettings& settings, float downsampleXDivisor,
                                        float timeSeconds);

// Improved gradient noise (the 2002 reference algorithm) at (x, y, z), in single precision.
// Returns 0 where a coordinate is not finite.
float ImprovedNoise3(float x, float y, float z);

// Sum of `octaves` octaves of ImprovedNoise3, each at twice the frequency and half the
// amplitude of the one before; 0 for no octaves. Not normalised.
float FractalNoise(float x, float y, float z, std::int32_t octaves);

// How much a mask pixel (alpha, red, green, blue) lets the noise through under `maskMode`,
// in channel units: 0 to full scale, whole numbers for 8 and 16 bits. At 16 bits Alpha
// Inverted is signed, so the opaque alpha 32768 gives -1.
template <class Depth>
float MaskWeight(const typename Depth::Channel* pixel, std::uint8_t maskMode);

// Builds the field of an output of width x height pixels (index row * width + column).
// `input` and `mask` are the sources as prepared for the output's geometry; the mask
// weighs the noise only when `receivedMask` (the mask as the host delivered it) has
// pixels. Outside its extent the input repeats its edge pixels and the mask is
// transparent black.
template <class Depth>
FrameBuffer<float> BuildNoiseField(const NoiseFrameValues& values, const RenderSettings& settings,
                                   const ImageView& input, const ImageView& receivedMask,
                                   const ImageView& mask, std::int32_t width, std::int32_t height,
                                   SimdLevel level = ProcessSimdLevel());

}  // namespace quivera
