/*
 * Runs the displacement pass through a row function chosen once per call. It uses the vector
 * kernel table for the given SIMD level when one exists, and the scalar row function otherwise.
 * RunPass hands each worker a band of rows. Every row gets its noise row, its destination row and,
 * when a heat map is given, its heat row from dense planes of destination width. The file also
 * holds the SamplePixel instantiations and expands QUIVERA_DISPLACEMENT_REFERENCE for each depth.
 */
#include "effect/render/displacement/displacement.h"

#include <cstring>
#include <limits>

#include "effect/render/core/plane.h"
#include "effect/render/displacement/displacement_kernels.h"
#include "effect/render/schedule/render_pass.h"

namespace quivera {

namespace {

using namespace displacement_detail;

template <class Depth>
DisplaceRow<Depth> DisplaceRowFor(SimdLevel level) {
    // A null table means there are no vector kernels for this level, so the scalar row serves
    // instead.
    if (const DisplacementKernels* kernels = DisplacementKernelsFor(level))
        return kernels->Row<Depth>();
    return &DisplaceRowScalar<Depth>;
}

}  // namespace

template <class Depth>
void RunDisplacementPass(const ImageView& input, const float* field, const ImageView& destination,
                         float* heatMap, const DisplacementValues& values, SimdLevel level) {
    const PixelSource<Depth> source(input);
    const std::int32_t width = destination.width;
    const DisplaceRow<Depth> row = DisplaceRowFor<Depth>(UsableSimdLevel(level));
    const Plane<const float> noise = DensePlane(field, width, destination.height);
    // The plane is built even for a null heat map; its rows are only taken when heatMap is set.
    const Plane<float> heat = DensePlane(heatMap, width, destination.height);
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t i = band.begin; i < band.end; ++i)
                row(source, noise.Row(i), i, RowOf<Depth>(destination, i),
                    heatMap != nullptr ? heat.Row(i) : nullptr, width, values);
            return true;
        },
        destination.height);
}

template void RunDisplacementPass<Depth8>(const ImageView&, const float*, const ImageView&, float*,
                                          const DisplacementValues&, SimdLevel);
template void RunDisplacementPass<Depth16>(const ImageView&, const float*, const ImageView&, float*,
                                           const DisplacementValues&, SimdLevel);
template void RunDisplacementPass<DepthFloat>(const ImageView&, const float*, const ImageView&,
                                              float*, const DisplacementValues&, SimdLevel);

// These are the instantiations that the header's extern template declarations refer to.
template void SamplePixel<Depth8>(const PixelSource<Depth8>&, float, float, Depth8::Channel*);
template void SamplePixel<Depth16>(const PixelSource<Depth16>&, float, float, Depth16::Channel*);
template void SamplePixel<DepthFloat>(const PixelSource<DepthFloat>&, float, float,
                                      DepthFloat::Channel*);

namespace displacement_detail {
QUIVERA_DISPLACEMENT_REFERENCE(, Depth8);
QUIVERA_DISPLACEMENT_REFERENCE(, Depth16);
QUIVERA_DISPLACEMENT_REFERENCE(, DepthFloat);
}  // namespace displacement_detail

}  // namespace quivera
