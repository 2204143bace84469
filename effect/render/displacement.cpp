/*
 * Renders the displacement pass over bands of rows from RunBands. Each output pixel samples the
 * input bilinearly at a point shifted by the clamped noise, or copies the input pixel unmoved. It
 * optionally records the pixel's heat-blur width, and may then be overwritten by the grey noise
 * pattern or given full alpha. The noise field and heat map are dense arrays of destination width,
 * indexed by row * width + column.
 */
#include "displacement.h"

#include "band_scheduler.h"
#include "heat_blur.h"

namespace {

// The noise field never holds NaN, but a clamp that sends NaN to 0 costs nothing and
// keeps any position derived from it finite.
float ClampDisplacement(float v) {
    if (v > 1.0f) return 1.0f;
    if (v < -1.0f) return -1.0f;
    return v == v ? v : 0.0f;
}

}  // namespace

template <class Depth>
void RunDisplacementPass(const ImageView& input, const float* field, const ImageView& destination,
                         float* heatMap, const DisplacementValues& values) {
    using Channel = typename Depth::Channel;
    const PixelSource<Depth> source(input);
    const std::int32_t width = destination.width;
    const Channel opaque = Depth::Truncate(Depth::kFullScale);
    RunBands(
        [&](ThreadWorkData& band) {
            for (std::int32_t i = band.begin; i < band.end; ++i) {
                Channel* out = RowOf<Depth>(destination, i);
                const std::int64_t row = static_cast<std::int64_t>(i) * width;
                for (std::int32_t j = 0; j < width; ++j, out += kChannelsPerPixel) {
                    const float v = field[row + j];
                    // Clamping to [-1, 1] bounds the move to displacementScale pixels and keeps
                    // the |d| that HeatValue sees at most 1.
                    const float d = ClampDisplacement(values.negateNoise ? -v : v);
                    if (values.displace) {
                        // The same move is added to x and y, so pixels shift along the diagonal: d
                        // = -0.5 with scale 8 samples 4 pixels up and left.
                        const float move = d * values.displacementScale;
                        SamplePixel<Depth>(source, static_cast<float>(j) + move,
                                           static_cast<float>(i) + move, out);
                    } else {
                        const Channel* in = source.PixelClamped(j, i);
                        for (int k = 0; k < kChannelsPerPixel; ++k) out[k] = in[k];
                    }
                    if (heatMap != nullptr)
                        heatMap[row + j] = HeatValue(d, values.heatBias, values.scaledHeatAmount);
                    if (values.noisePattern) {
                        // Maps d from [-1, 1] onto [0, full scale]: at 8 bits d = 0 gives 127.5,
                        // which truncates to 127.
                        const Channel gray = Depth::Truncate((d + 1.0f) * 0.5f * Depth::kFullScale);
                        out[0] = opaque;
                        out[1] = gray;
                        out[2] = gray;
                        out[3] = gray;
                    } else if (values.overrideAlpha) {
                        out[0] = opaque;
                    }
                }
            }
            return true;
        },
        destination.height);
}

template void RunDisplacementPass<Depth8>(const ImageView&, const float*, const ImageView&, float*,
                                          const DisplacementValues&);
template void RunDisplacementPass<Depth16>(const ImageView&, const float*, const ImageView&, float*,
                                           const DisplacementValues&);
template void RunDisplacementPass<DepthFloat>(const ImageView&, const float*, const ImageView&,
                                              float*, const DisplacementValues&);
