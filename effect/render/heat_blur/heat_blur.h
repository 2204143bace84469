// The heat map (one blur width per output pixel, from the noise) and the heat blur that
// softens the displaced image where the haze is strong. Both box filters cost the same
// per pixel whatever the box size, thanks to summed-area tables in double precision.
//
// Heat maps are width x height floats, row-major: one channel instead of four equal ones,
// which gives the same results at a quarter of the memory.
#pragma once

#include <cstdint>

#include "effect/render/core/heat_value.h"
#include "effect/render/image_view.h"
#include "effect/render/render_settings.h"
#include "effect/render/schedule/band_scheduler.h"
#include "effect/render/simd/simd_level.h"

namespace quivera {

// The work record of the two box filters: one band of rows of one filtering round.
class BoxFilterWorkData : public ThreadWorkData {
public:
    double* values = nullptr;       // the channels being filtered, written in place
    const double* table = nullptr;  // their summed-area table
    std::int32_t width = 0;
    std::int32_t height = 0;
    const float* radiusMap = nullptr;  // heat blur: the smoothed heat map; smoothing: null
    float radius = 0;                  // smoothing: heatSoftness
};

// True when the heat stage runs for these settings: not in Displacement or Noise Pattern
// mode, heatBias below 1 and heatAmount above 0.
bool HeatStageRuns(const RenderSettings& settings);

// Smooths `heatMap` into `smoothed` (separate storage) with two rounds of a box of
// 2hs x 2hs pixels, hs = (int)((heatSoftness + 1) / 2); below a softness of 1 it copies.
// Pixels outside the map count as 0, so values fade toward the borders.
void SmoothHeatMap(const float* heatMap, float* smoothed, std::int32_t width, std::int32_t height,
                   float heatSoftness, SimdLevel level = ProcessSimdLevel());

// Writes into `destination` the `displaced` image (same geometry, separate pixels) with
// every pixel whose smoothed heat value w exceeds 1 replaced, twice over, by the average of
// a w x w box centred on it, clipped to the image. Non-finite float channels count as 0.
template <class Depth>
void ApplyHeatBlur(const ImageView& displaced, const ImageView& destination,
                   const float* smoothedHeat, SimdLevel level = ProcessSimdLevel());

}  // namespace quivera
