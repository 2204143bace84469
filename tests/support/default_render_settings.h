// The render settings of a freshly applied effect, for the renderer's tests and benchmarks.
#pragma once

#include "effect/render/render_settings.h"

namespace quivera {

// The parameters as a freshly applied effect has them (Fire, distortion 10, heat amount 50,
// heat bias 0.5, noise scale 100, noise speed 1, heat softness 5, complexity 3, gamma 1,
// wind speed 1, mask mode Alpha, override alpha and clip bounds on, render All).
inline RenderSettings DefaultSettings() {
    RenderSettings s;
    s.noisePattern = kPatternFire;
    s.heatAmount = 50;
    s.heatSoftness = 5;
    s.heatBias = 0.5f;
    s.noiseSpeed = 1;
    s.windSpeed = 1;
    s.windDirection = 0;
    s.noiseOffsetX = 0;
    s.noiseOffsetY = 0;
    s.noiseAspectRatio = 0;
    s.noiseGamma = 1;
    s.noiseComplexity = 3;
    s.noiseScale = 100;
    s.overrideAlpha = true;
    s.clipBounds = true;
    s.maskMode = kMaskAlpha;
    s.distortionAmount = 10;
    s.renderMode = kRenderAll;
    return s;
}

}  // namespace quivera
