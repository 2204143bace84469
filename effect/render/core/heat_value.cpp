/*
 * Computes a pixel's heat-blur width from its displacement, rising linearly above the bias.
 */
#include "effect/render/core/heat_value.h"

#include <cmath>

namespace quivera {

float HeatValue(float d, float heatBias, float scaledHeatAmount) {
    const float excess = std::fabs(d) - heatBias;
    return (excess > 0.0f ? excess : 0.0f) / (1.0f - heatBias) * scaledHeatAmount;
}

}  // namespace quivera
