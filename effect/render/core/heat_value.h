// The heat value of a pixel: the width of its heat-blur box, from how far the haze moves
// it. The displacement pass writes it into the heat map; the heat blur reads it back.
#pragma once

namespace quivera {

// Blur width in pixels for a pixel whose displacement value is d (the clamped noise,
// negated for Smoke): 0 up to |d| = heatBias, growing to `scaledHeatAmount` (heatAmount at
// this frame's resolution) at |d| = 1.
float HeatValue(float d, float heatBias, float scaledHeatAmount);

}  // namespace quivera
