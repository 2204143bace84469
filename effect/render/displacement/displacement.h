// The displacement pass: every output pixel takes the input at a point moved along the
// diagonal by the noise, and records the heat map on the way.
#pragma once

#include <cstdint>

#include "effect/render/core/bilinear_taps.h"
#include "effect/render/core/pixel_traits.h"
#include "effect/render/image_view.h"
#include "effect/render/simd/simd_level.h"

namespace quivera {

namespace displacement_detail {

// The blend of a and b at weight t, as the sampler is defined: a (1 - t) + b t, in single
// precision, in that order. (a + (b - a) t would always keep a uniform area's level, where
// this form may land one ulp below it, which truncation makes one level less in a few
// pixels; but it is not the sampler's formula, and a level more here and there elsewhere.)
inline float Blend(float a, float b, float t) {
    return a * (1.0f - t) + b * t;
}

}  // namespace displacement_detail

// Reads `source` bilinearly at (x, y) into the four channels of `out`. Positions outside
// the image repeat its edge pixels; an image without pixels reads as transparent black.
// Each row's horizontal blend, P[r][c0] (1 - ax) + P[r][c1] ax, is truncated to the channel
// type at integer depths before the vertical blend, top (1 - ay) + bottom ay, whose result
// is truncated too.
template <class Depth>
void SamplePixel(const PixelSource<Depth>& source, float x, float y, typename Depth::Channel* out) {
    using Channel = typename Depth::Channel;
    using displacement_detail::Blend;
    if (source.empty()) {
        for (int k = 0; k < kChannelsPerPixel; ++k) out[k] = Channel{};
        return;
    }
    const BilinearTaps t = MakeBilinearTaps(x, y, source.width(), source.height());
    const Channel* p00 = source.Pixel(t.c0, t.r0);
    const Channel* p10 = source.Pixel(t.c1, t.r0);
    const Channel* p01 = source.Pixel(t.c0, t.r1);
    const Channel* p11 = source.Pixel(t.c1, t.r1);
    for (int k = 0; k < kChannelsPerPixel; ++k) {
        const Channel top =
            Depth::Truncate(Blend(static_cast<float>(p00[k]), static_cast<float>(p10[k]), t.ax));
        const Channel bottom =
            Depth::Truncate(Blend(static_cast<float>(p01[k]), static_cast<float>(p11[k]), t.ax));
        out[k] = Depth::Truncate(Blend(static_cast<float>(top), static_cast<float>(bottom), t.ay));
    }
}

// Instantiated once, in displacement.cpp, for every processor: the vector kernel files,
// compiled for AVX2 or AVX-512, must not make a copy of their own that the linker could
// keep for everyone.
extern template void SamplePixel<Depth8>(const PixelSource<Depth8>&, float, float,
                                         Depth8::Channel*);
extern template void SamplePixel<Depth16>(const PixelSource<Depth16>&, float, float,
                                          Depth16::Channel*);
extern template void SamplePixel<DepthFloat>(const PixelSource<DepthFloat>&, float, float,
                                             DepthFloat::Channel*);

struct DisplacementValues {
    float displacementScale = 0;  // D: largest move along each axis, pixels
    bool displace = false;        // false: pixels are copied unmoved
    bool negateNoise = false;     // Smoke moves pixels against the noise
    bool noisePattern = false;    // render the noise as a grey image
    bool overrideAlpha = false;   // make every pixel opaque
    float heatBias = 0;
    float scaledHeatAmount = 0;  // H
};

// Writes every pixel of `destination` (the output's geometry) from `input` (prepared to
// the same geometry, or the host's input) and `field`; when `heatMap` is not null, also
// its heat value per pixel.
template <class Depth>
void RunDisplacementPass(const ImageView& input, const float* field, const ImageView& destination,
                         float* heatMap, const DisplacementValues& values,
                         SimdLevel level = ProcessSimdLevel());

}  // namespace quivera
